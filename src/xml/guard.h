#pragma once

#include <string>
#include <string_view>

namespace movra {

inline constexpr int kMaxXmlDepth = 100;
// TinyXML compares each attribute with all before it.
inline constexpr int kMaxXmlAttributes = 256;

struct GuardedXml {
  std::string text;
  const char* refusal = nullptr;  // why there is no text
};

// Makes a document safe for TinyXML, whose parser recurses without limit, and fit for its
// byte-by-byte mode, the only one that does not misread text that is not UTF-8. Refuses one that
// is beyond the two limits. Other faults are left for the parser to report.
GuardedXml GuardXmlText(std::string_view text);

}  // namespace movra
