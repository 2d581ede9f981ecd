/*
 * Looks up elements and attributes in XML text by a small path language. Find() parses the text,
 * starts at the root and narrows the set of elements with each step between slashes; the public
 * functions differ in what they make of the elements found. Results come in document order. Text
 * that does not parse throws std::runtime_error, while a path without a match gives an empty list,
 * a count of zero or `kAbsent`.
 */
#include "support/xml_query.h"

#include <tinyxml2.h>

#include <sstream>
#include <stdexcept>

namespace movra::test {
namespace {

using Element = tinyxml2::XMLElement;

// A step is a name, alone or with one attribute: an Input element whose Index is 2 matches both
// "Input" and "Input[Index=2]". The value is compared whole and stands without quotes.
bool Matches(const Element& element, const std::string& step) {
  if (step == element.Name()) return true;
  for (auto* attribute = element.FirstAttribute(); attribute; attribute = attribute->Next()) {
    const std::string test = std::string(attribute->Name()) + "=" + attribute->Value();
    if (step == element.Name() + ("[" + test + "]")) return true;
  }
  return false;
}

template <typename Describe>
std::vector<std::string> Find(std::string_view text, std::string_view path, Describe describe) {
  tinyxml2::XMLDocument document;
  if (document.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS ||
      !document.RootElement()) {
    throw std::runtime_error("not XML: " + std::string(text));
  }
  // The path does not name the root: if root A has a child B, the path "B" finds the child and an
  // empty path finds A.
  std::vector<const Element*> found{document.RootElement()};
  std::istringstream steps{std::string(path)};
  for (std::string step; std::getline(steps, step, '/');) {
    std::vector<const Element*> next;
    for (const Element* parent : found) {
      for (auto* child = parent->FirstChildElement(); child; child = child->NextSiblingElement()) {
        if (Matches(*child, step)) next.push_back(child);
      }
    }
    found = next;
  }
  std::vector<std::string> descriptions;
  for (const Element* element : found) descriptions.push_back(describe(*element));
  return descriptions;
}

std::string Print(const Element& element) {
  std::string text = std::string("<") + element.Name();
  for (auto* attribute = element.FirstAttribute(); attribute; attribute = attribute->Next()) {
    text += std::string(" ") + attribute->Name() + "='" + attribute->Value() + "'";
  }
  if (element.NoChildren()) return text + "/>";
  text += ">";
  for (auto* child = element.FirstChild(); child; child = child->NextSibling()) {
    // Value() holds text with its entities decoded, so an escaped ampersand is printed as a plain
    // one.
    text += child->ToElement() ? Print(*child->ToElement()) : child->Value();
  }
  return text + "</" + element.Name() + ">";
}

std::string First(const std::vector<std::string>& texts) {
  return texts.empty() ? kAbsent : texts.front();
}

}  // namespace

std::vector<std::string> XmlValues(std::string_view document, std::string_view path) {
  // Splits at the last '@', which the path must have: "B@Id" reads Id from each child B, and "@Id"
  // reads it from the root.
  const size_t at = path.rfind('@');
  const std::string name(path.substr(at + 1));
  return Find(document, path.substr(0, at), [&](const Element& element) {
    const char* value = element.Attribute(name.c_str());
    // An element without the attribute keeps its place in the list, so there is one entry for each
    // match.
    return value ? value : kAbsent;
  });
}

std::string XmlValue(std::string_view document, std::string_view path) {
  return First(XmlValues(document, path));
}

size_t XmlCount(std::string_view document, std::string_view path) {
  return Find(document, path, Print).size();
}

std::string XmlElement(std::string_view document, std::string_view path) {
  return First(Find(document, path, Print));
}

}  // namespace movra::test
