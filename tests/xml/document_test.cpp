/*
 * Feeds XmlDocument well-formed, malformed and random markup and checks whether it parses, which
 * error it reports and which attribute values come out. The nesting tests build long inputs with
 * Repeat() and measure the resulting tree with Depth(), so markup that gets past the limit shows
 * as a tree deeper than 100 even when the parse itself fails.
 */
#include "xml/document.h"

#include <gtest/gtest.h>

#include <random>

#include "xml/element.h"

namespace movra::test {
namespace {

constexpr std::string_view kTooDeep =
    "Elements nested too deeply (exceeds the configured maximum parse depth).";

std::string Repeat(std::string_view text, int count) {
  std::string result;
  while (count-- > 0) result += text;
  return result;
}

// How deep the parser went. It keeps what it had built when it fails.
int Depth(const TiXmlNode& node) {
  int depth = 0;
  for (auto* child = node.FirstChildElement(); child; child = child->NextSiblingElement()) {
    // The node passed in is not counted: for a document holding a with b inside it, b returns 0, a
    // returns 1 and the document 2.
    depth = std::max(depth, 1 + Depth(*child));
  }
  return depth;
}

TEST(XmlDocument, AcceptsAHundredLevelsAndNoMore) {
  const auto nested = [](int levels, const char* innermost) {
    return Repeat("<a>", levels) + innermost + Repeat("</a>", levels);
  };
  XmlDocument document;
  for (const std::string& text : {nested(101, ""), nested(100, "<b/>"), nested(200'000, "")}) {
    EXPECT_FALSE(document.ParseText(text));
    EXPECT_TRUE(document.Error());
    EXPECT_EQ(document.ErrorDesc(), kTooDeep);
  }
  // The same object has just failed three times, so a good parse must also clear the error. Three
  // siblings inside 99 levels add one level together, not three.
  for (const std::string& text : {nested(100, ""), nested(99, "<b/><b></b><b />")}) {
    EXPECT_TRUE(document.ParseText(text));
    EXPECT_FALSE(document.Error());
    EXPECT_EQ(Depth(document), 100);
  }
}

TEST(XmlDocument, DoesNotCountWhatOnlyLooksLikeAnElement) {
  // If each piece left a level open in the count, 200 copies would exceed 100 and the parse would
  // fail.
  for (const char* piece :
       {"<!-- > <a> -->", "<![CDATA[ > <a> ]]>", "<b c='>'/>", "<b c=\"'><a>\"/>", "&lt;a&gt;",
        "&#60;a&#x3E;", "<?note a?>", "<b c=1/>"}) {
    XmlDocument document;
    EXPECT_TRUE(document.ParseText("<r>" + Repeat(piece, 200) + "</r>")) << piece;
  }
}

TEST(XmlDocument, NoMarkupHidesNestingFromTheLimit) {
  for (const char* level : {
           "<a><!-- > </a> -->",
           "<a><!--></a>-->",
           "<a><![CDATA[ > </a> ]]>",
           "<a b='/>'>",
           "<a b=\"'></a>\">",
           "<a><!x '><a>'>",
           "<a><?xml version='></a>'?>",
           "<a><?XML encoding='><!--'?>",
           "<a>&#</a>#1;",
           "<a>&#x</a>x1;",
           "<a b='&#'/>#1;'>",
           "<a b='&#x'x1;'>",
           "<a>\xF0</a>",
           "<a b='\xE9'/>'>",
           "<\xC3\xA9>",
           "<_>",
       }) {
    // TinyXML picks the encoding from a declaration or byte order mark, which changes how it steps
    // over bytes such as E9.
    for (const char* start : {"", "<?xml version='1.0' encoding='UTF-8'?>", "\xEF\xBB\xBF"}) {
      XmlDocument document;
      // The result goes unchecked because a piece may be refused for another reason; the tree left
      // behind is what counts.
      document.ParseText(start + Repeat(level, 300));
      EXPECT_LE(Depth(document), 100) << start << level;
    }
  }
}

TEST(XmlDocument, RandomMarkupNeverPassesTheLimit) {
  // clang-format off
  const char* const pieces[] = {
      "<a>", "</a>", "<a b=", "<a", "/>", ">", "<", "'", "\"", " ", "=", "<!--", "-->", "<!",
      "<![CDATA[", "]]>", "<?xml ", "version=", "?>", "&#", "&#x", "#1;", "x1;", "&", "\xE9"};
  // clang-format on
  std::minstd_rand random;
  // The generator keeps its default seed, so each run draws the same texts and a failure can be
  // repeated.
  for (int round = 0; round < 5000; ++round) {
    std::string level = "<a>";
    for (int count = 1 + random() % 6; count > 0; --count) {
      level += pieces[random() % std::size(pieces)];
    }
    XmlDocument document;
    document.ParseText(Repeat(level, 110));
    ASSERT_LE(Depth(document), 100) << level;
  }
}

TEST(XmlDocument, ReportsTheParsersOwnErrors) {
  for (const char* text : {"", "plain", "<a>", "<a></b>", "<a b='1", "<a b='1' b='2'/>"}) {
    XmlDocument document;
    EXPECT_FALSE(document.ParseText(text)) << text;
    EXPECT_TRUE(document.Error());
    EXPECT_STRNE(document.ErrorDesc(), "");
  }
}

TEST(XmlDocument, ReadsAttributeValuesInTheDocumentsEncoding) {
  using namespace std::string_literals;
  // The reference 233 becomes two UTF-8 bytes, but the single byte E9 under ISO-8859-1. One that
  // is malformed, or above 10FFFF as 1114112 is, stays as text. The s suffix keeps the zero byte
  // and the junk behind it in the string.
  const std::pair<std::string, const char*> cases[] = {
      {"<a v='&#65;&#x42;&amp;&lt;'/>", "AB&<"},
      {"<?xml ?><a v='&#233;&#x20AC;&#x1F600;'/>", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"<?xml version='1.0' encoding='ISO-8859-1'?><a v='&#233;'/>", "\xE9"},
      {"<?xml version='1.0' encoding='UTF-8'?><a v='caf\xE9'/>", "caf\xE9"},
      {"\xEF\xBB\xBF<a v='\xC3\xA9'/>", "\xC3\xA9"},
      {"<a v='&#;&#xZ;&#1114112;&#65'/>", "&#;&#xZ;&#1114112;&#65"},
      {"<a v='terminated'/>\0<junk"s, "terminated"},
  };
  for (const auto& [text, value] : cases) {
    XmlDocument document;
    ASSERT_TRUE(document.ParseText(text)) << text;
    EXPECT_STREQ(TextAttribute(document.RootElement(), "v"), value) << text;
  }
}

TEST(XmlDocument, LimitsTheAttributesOfOneElement) {
  // The quoted value holds an equals sign of its own, which must not count as another attribute.
  for (const char* value : {"'a=b'", "1"}) {
    std::string attributes;
    for (int i = 0; i < 256; ++i) attributes += " a" + std::to_string(i) + "=" + value;
    XmlDocument document;
    // The two elements carry 512 together, so the limit is per element; adding b below makes 257
    // on one.
    EXPECT_TRUE(document.ParseText("<r" + attributes + "><a" + attributes + "/></r>"));
    EXPECT_FALSE(document.ParseText("<r><a" + attributes + " b=''/></r>"));
    EXPECT_STREQ(document.ErrorDesc(), "An element has too many attributes.");
  }
}

// Fails with a TinyXML that, unlike Debian's, prints "&#x" unescaped.
TEST(XmlDocument, KeepsAValueThatLooksLikeAReferenceBesideARealOne) {
  XmlDocument written, read;
  // The password must come back as the same six characters, not as the letter A.
  SetAttributes(written.StartWithRoot("a"), {{"name", "\t"}, {"password", "&#x41;"}});
  ASSERT_TRUE(read.ParseText(written.ToCompactText()));
  EXPECT_STREQ(TextAttribute(read.RootElement(), "password"), "&#x41;");
}

}  // namespace
}  // namespace movra::test
