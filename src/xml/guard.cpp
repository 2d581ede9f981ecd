/*
 * Copies XML text into a new string in one pass, and gives up with a reason once elements nest too
 * deeply or a tag has too many attributes. A loop looks at the start of the unread input, picks
 * the kind of markup and takes that piece off the front, so each round shortens the input. Text
 * and tags pass through the rewriting of character references, while comments and CDATA sections
 * are copied as they are.
 */
#include "xml/guard.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

#include "text/strings.h"

// The depth is only as good as the agreement with TinyXML on where each piece of markup ends. The
// two pieces whose end it finds by rules of its own, declarations and malformed character
// references, are therefore rewritten.
namespace movra {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr uint32_t kLastCodePoint = 0x10FFFF;
constexpr const char* kTooDeep =
    "Elements nested too deeply (exceeds the configured maximum parse depth).";
constexpr const char* kTooManyAttributes = "An element has too many attributes.";

bool Mentions(std::string_view text, std::string_view word) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (EqualsIgnoringCase(text.substr(i, word.size()), word)) return true;
  }
  return false;
}

bool StartsElement(std::string_view text) {
  if (text.size() < 2) return false;
  const auto c = static_cast<uint8_t>(text[1]);
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 127;
}

void AppendUtf8(std::string& out, uint32_t code) {
  const int following = code < 0x800 ? 1 : code < 0x10000 ? 2 : 3;
  // The shifted mask gives the lead byte its marker bits, and the cast drops what is above them:
  // code 233 becomes 0xC3 0xA9. Codes below 128 must not come here, as they would get two bytes.
  out += static_cast<char>(0xFF80 >> following | code >> 6 * following);
  for (int i = following - 1; i >= 0; --i) out += static_cast<char>(0x80 | (code >> 6 * i & 0x3F));
}

class Guard {
 public:
  explicit Guard(std::string_view text) : rest(text.substr(0, text.find('\0'))) {
    if (StartsWith(rest, kByteOrderMark)) rest.remove_prefix(kByteOrderMark.size());
    out.reserve(rest.size());
  }

  GuardedXml Run() {
    int depth = 0;
    while (!rest.empty()) {
      if (rest[0] != '<') {
        AppendText(Take(rest.find('<')));
      } else if (StartsElement(rest)) {
        // Level 100 passes and 101 is refused. An element that closes itself counts until its tag
        // is taken, so one inside 100 open elements is refused too.
        if (++depth > kMaxXmlDepth) return {.refusal = kTooDeep};
        int attributes = 0;
        const std::string_view tag = TakeTag(attributes);
        if (attributes > kMaxXmlAttributes) return {.refusal = kTooManyAttributes};
        if (EndsWith(tag, "/>")) --depth;
        AppendText(tag);
      } else if (EqualsIgnoringCase(rest.substr(0, 5), "<?xml")) {
        const std::string_view declaration = TakeThrough(">", 0);
        if (Mentions(declaration, "encoding") && !Mentions(declaration, "utf")) utf8 = false;
        out += "<?xml ?>";
      } else if (StartsWith(rest, "<!--")) {
        // The search starts behind the opening mark, whose own dashes would otherwise end the
        // comment in "<!-->".
        out += TakeThrough("-->", 4);
      } else if (StartsWith(rest, "<![CDATA[")) {
        out += TakeThrough("]]>", 0);
      } else {
        // A stray end tag must not take the depth below zero, which would allow deeper nesting
        // later.
        if (StartsWith(rest, "</") && depth > 0) --depth;
        out += TakeThrough(">", 0);
      }
    }
    return {std::move(out)};
  }

 private:
  std::string_view Take(size_t count) {
    const std::string_view taken = rest.substr(0, count);
    rest.remove_prefix(taken.size());
    return taken;
  }

  std::string_view TakeThrough(std::string_view end, size_t from) {
    const size_t pos = rest.find(end, from);
    // Adding to kNotFound would wrap round to a small count; passed on unchanged, it takes all the
    // rest.
    return Take(pos == kNotFound ? pos : pos + end.size());
  }

  // A '>' in an attribute value does not end the tag, nor does a '=' there count.
  std::string_view TakeTag(int& attributes) {
    constexpr std::string_view kMarks = ">=\"'";
    size_t pos = rest.find_first_of(kMarks);
    while (pos != kNotFound && rest[pos] != '>') {
      if (rest[pos] != '=') {
        // Jumps to the closing quote; without one, the tag takes all that is left.
        pos = rest.find(rest[pos], pos + 1);
      } else {
        ++attributes;
      }
      if (pos != kNotFound) pos = rest.find_first_of(kMarks, pos + 1);
    }
    return Take(pos == kNotFound ? pos : pos + 1);
  }

  // In byte-by-byte mode TinyXML cuts a character reference to eight bits, so those above 127 are
  // resolved here.
  void AppendText(std::string_view text) {
    for (size_t start; (start = text.find("&#")) != kNotFound;) {
      out += text.substr(0, start);
      text.remove_prefix(start + 2);
      const bool hex = StartsWith(text, "x");
      uint32_t code = 0;
      const auto [end, error] =
          std::from_chars(text.data() + hex, text.data() + text.size(), code, hex ? 16 : 10);
      const std::string_view after = text.substr(end - text.data());
      // A number that is absent, too large or not followed by a semicolon turns the ampersand into
      // plain text: "&#12 " becomes "&amp;#12 ".
      if (error != std::errc() || code > kLastCodePoint || !StartsWith(after, ";")) {
        out += "&amp;#";
      } else if (code > 127 && utf8) {
        AppendUtf8(out, code);
        text = after.substr(1);
      } else {
        out += "&#";
      }
    }
    out += text;
  }

  std::string_view rest;
  std::string out;
  bool utf8 = true;
};

}  // namespace

GuardedXml GuardXmlText(std::string_view text) { return Guard(text).Run(); }

}  // namespace movra
