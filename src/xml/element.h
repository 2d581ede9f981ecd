#pragma once

#include <tinyxml.h>

#include <concepts>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "text/strings.h"

// Reading and writing elements, whatever the host's locale. Every reader takes a null element as
// one without attributes and children.
namespace movra {

// An attribute to be written. Integers and bools are written in decimal, doubles like "%f".
struct XmlAttribute {
  XmlAttribute(const char* name, std::string value) : name(name), value(std::move(value)) {}
  XmlAttribute(const char* name, std::integral auto number)
      : name(name), value(std::to_string(+number)) {}
  XmlAttribute(const char* name, double number);

  const char* name;
  std::string value;
};

using XmlAttributes = std::initializer_list<XmlAttribute>;

void SetAttributes(TiXmlElement& element, XmlAttributes attributes);

// Appends an element, which `parent` owns.
TiXmlElement& AddChild(TiXmlNode& parent, const char* name, XmlAttributes attributes = {});

// The first child of that name, or null.
const TiXmlElement* Child(const TiXmlNode* parent, const char* name);
std::vector<const TiXmlElement*> Children(const TiXmlNode* parent, const char* name);

// Null if absent.
const char* TextAttribute(const TiXmlElement* element, const char* name);

// The decimal number that the attribute begins with. Empty if there is none or T cannot hold it.
template <std::integral T = int>
std::optional<T> IntAttribute(const TiXmlElement* element, const char* name) {
  const char* text = TextAttribute(element, name);
  return text ? ParseNumber<T>(text) : std::nullopt;
}

std::optional<double> DoubleAttribute(const TiXmlElement* element, const char* name);

// Settings that belong to the host: the plug-in stores the element and reports it back.
using XmlCopy = std::unique_ptr<TiXmlElement>;

// False, with `copy` unchanged, if `source` is null.
bool ReplaceXmlCopy(XmlCopy& copy, const TiXmlElement* source);

// Appends nothing for an empty copy.
void AppendXmlCopy(TiXmlElement& parent, const XmlCopy& copy);

}  // namespace movra
