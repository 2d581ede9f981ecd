#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace movra::test {

// Questions about a document, read with another parser than the one that the plug-in writes with.
// A path starts below the root element, and a step may ask for one attribute's value:
//
//     XmlValue(document, "Devices/Device[Number=3]/Video/Input@Name")
//
// All of them throw std::runtime_error if the text does not parse.

inline constexpr const char* kAbsent = "(absent)";

// The attribute after '@' of each element that the path leads to, with kAbsent where it is missing.
std::vector<std::string> XmlValues(std::string_view document, std::string_view path);

// The first of them, or kAbsent.
std::string XmlValue(std::string_view document, std::string_view path);

size_t XmlCount(std::string_view document, std::string_view path);

// The first element of the path with all its attributes and children in order, as in
// <Input Number='0'><Rule/></Input>, with the values not escaped. kAbsent if there is none.
std::string XmlElement(std::string_view document, std::string_view path);

}  // namespace movra::test
