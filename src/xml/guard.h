#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace movra {

inline constexpr int kMaxXmlDepth = 100;

// Makes a document safe for TinyXML, whose parser recurses without limit, and fit for its
// byte-by-byte mode, the only one that does not misread text that is not UTF-8. Empty if elements
// are nested deeper than kMaxXmlDepth. Other faults are left for the parser to report.
std::optional<std::string> GuardXmlText(std::string_view text);

}  // namespace movra
