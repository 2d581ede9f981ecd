#include "xml/document.h"

#include "platform/bytes.h"
#include "xml/element.h"
#include "xml/guard.h"

namespace movra {
namespace {

// TinyXML prints this unescaped, taking it for the start of a character reference, so a password
// that holds it would be read back changed.
constexpr std::string_view kHexReference = "&#x";

std::string ProtectHexReferences(std::string text) {
  for (size_t pos = 0; (pos = text.find(kHexReference, pos)) != kNotFound; ++pos) {
    text.replace(pos, 1, "&#x26;");
  }
  return text;
}

void ProtectHexReferences(TiXmlNode& node) {
  if (const TiXmlText* text = node.ToText(); text && !text->CDATA()) {
    node.SetValue(ProtectHexReferences(node.ValueStr()));
  }
  if (TiXmlElement* element = node.ToElement()) {
    for (auto* attribute = element->FirstAttribute(); attribute; attribute = attribute->Next()) {
      attribute->SetValue(ProtectHexReferences(attribute->ValueStr()));
    }
  }
  for (TiXmlNode* child = node.FirstChild(); child; child = child->NextSibling()) {
    ProtectHexReferences(*child);
  }
}

}  // namespace

TiXmlElement& XmlDocument::StartWithRoot(const char* name) {
  LinkEndChild(new TiXmlDeclaration("", "", ""));
  return AddChild(*this, name);
}

bool XmlDocument::ParseText(std::string_view text) {
  Clear();
  if (const auto guarded = GuardXmlText(text)) {
    Parse(guarded->c_str(), nullptr, TIXML_ENCODING_LEGACY);
    parseFailed = TiXmlDocument::Error();
    DescribeError(TiXmlDocument::ErrorId(), TiXmlDocument::ErrorDesc());
  } else {
    parseFailed = true;
    DescribeError(TIXML_ERROR_PARSING_ELEMENT,
                  "Elements nested too deeply (exceeds the configured maximum parse depth).");
  }
  return !parseFailed;
}

void XmlDocument::DescribeError(int id, std::string text) {
  errorId = id;
  errorText = std::move(text);
}

std::string XmlDocument::Render(const char* indent, const char* lineBreak) const {
  const auto print = [&](const TiXmlDocument& document) {
    TiXmlPrinter printer;
    printer.SetIndent(indent);
    printer.SetLineBreak(lineBreak);
    document.Accept(&printer);
    return printer.Str();
  };
  std::string text = print(*this);
  if (text.find(kHexReference) == kNotFound) return text;

  TiXmlDocument copy(*this);
  ProtectHexReferences(copy);
  return print(copy);
}

}  // namespace movra
