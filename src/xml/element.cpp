#include "xml/element.h"

#include <charconv>
#include <iterator>
#include <limits>

namespace movra {

XmlAttribute::XmlAttribute(const char* name, double number) : name(name) {
  constexpr int kDecimals = 6;
  char text[std::numeric_limits<double>::max_exponent10 + kDecimals + 4];
  value.assign(
      text, std::to_chars(text, std::end(text), number, std::chars_format::fixed, kDecimals).ptr);
}

void SetAttributes(TiXmlElement& element, XmlAttributes attributes) {
  for (const auto& [name, value] : attributes) element.SetAttribute(name, value.c_str());
}

TiXmlElement& AddChild(TiXmlNode& parent, const char* name, XmlAttributes attributes) {
  TiXmlElement& child = *parent.LinkEndChild(new TiXmlElement(name))->ToElement();
  SetAttributes(child, attributes);
  return child;
}

const TiXmlElement* Child(const TiXmlNode* parent, const char* name) {
  return parent ? parent->FirstChildElement(name) : nullptr;
}

std::vector<const TiXmlElement*> Children(const TiXmlNode* parent, const char* name) {
  std::vector<const TiXmlElement*> children;
  for (auto* child = Child(parent, name); child; child = child->NextSiblingElement(name)) {
    children.push_back(child);
  }
  return children;
}

const char* TextAttribute(const TiXmlElement* element, const char* name) {
  return element ? element->Attribute(name) : nullptr;
}

std::optional<double> DoubleAttribute(const TiXmlElement* element, const char* name) {
  const char* text = TextAttribute(element, name);
  return text ? ParseNumber<double>(text) : std::nullopt;
}

bool ReplaceXmlCopy(XmlCopy& copy, const TiXmlElement* source) {
  if (source) copy = std::make_unique<TiXmlElement>(*source);
  return source != nullptr;
}

void AppendXmlCopy(TiXmlElement& parent, const XmlCopy& copy) {
  if (copy) parent.InsertEndChild(*copy);
}

}  // namespace movra
