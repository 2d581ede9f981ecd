#include "xml/document.h"

#include "xml/element.h"
#include "xml/guard.h"

namespace movra {

TiXmlElement& XmlDocument::StartWithRoot(const char* name) {
  LinkEndChild(new TiXmlDeclaration("", "", ""));
  return AddChild(*this, name);
}

bool XmlDocument::ParseText(std::string_view text) {
  Clear();
  if (const GuardedXml guarded = GuardXmlText(text); guarded.refusal) {
    parseFailed = true;
    DescribeError(TIXML_ERROR_PARSING_ELEMENT, guarded.refusal);
  } else {
    Parse(guarded.text.c_str(), nullptr, TIXML_ENCODING_LEGACY);
    parseFailed = TiXmlDocument::Error();
    DescribeError(TiXmlDocument::ErrorId(), TiXmlDocument::ErrorDesc());
  }
  return !parseFailed;
}

void XmlDocument::DescribeError(int id, std::string text) {
  errorId = id;
  errorText = std::move(text);
}

std::string XmlDocument::Render(const char* indent, const char* lineBreak) const {
  TiXmlPrinter printer;
  printer.SetIndent(indent);
  printer.SetLineBreak(lineBreak);
  Accept(&printer);
  return printer.Str();
}

}  // namespace movra
