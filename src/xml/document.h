#pragma once

#include <tinyxml.h>

#include <string>
#include <string_view>

namespace movra {

// A TinyXML document that is safe to fill from outside text and keeps attribute values byte for
// byte. It hides TinyXML's error accessors, which cannot carry texts of our own.
class XmlDocument : public TiXmlDocument {
 public:
  // Starts an outgoing document: the empty declaration, then the root element, which is returned.
  TiXmlElement& StartWithRoot(const char* name);

  // Replaces the content. False, with Error() set, if the text does not parse.
  bool ParseText(std::string_view text);

  // Without line breaks, for the host.
  std::string ToCompactText() const { return Render("", ""); }

  // With one element per line, for the file.
  std::string ToIndentedText() const { return Render("    ", "\n"); }

  // Only parsing sets this.
  bool Error() const { return parseFailed; }
  int ErrorId() const { return errorId; }
  const char* ErrorDesc() const { return errorText.c_str(); }
  void DescribeError(int id, std::string text);

 private:
  std::string Render(const char* indent, const char* lineBreak) const;

  bool parseFailed = false;
  int errorId = 0;
  std::string errorText;
};

}  // namespace movra
