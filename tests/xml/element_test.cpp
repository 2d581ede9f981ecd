/*
 * Writes values into an element with SetAttributes and reads them back as text or through
 * IntAttribute and DoubleAttribute. The last test does so while CommaLocale has changed the number
 * format of the whole process.
 */
#include "xml/element.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <clocale>
#include <cstdlib>

#include "support/temp_directory.h"

namespace movra::test {
namespace {

TiXmlElement With(XmlAttribute attribute) {
  TiXmlElement element("a");
  SetAttributes(element, {attribute});
  return element;
}

std::string Written(XmlAttribute attribute) { return With(attribute).Attribute(attribute.name); }

// Writes 1234.5 as "1.234,5", in the C library and in streams. Few systems have such a locale
// installed, so it is compiled here.
class CommaLocale {
 public:
  CommaLocale() {
    WriteFile("map", "<code_set_name> ASCII\nCHARMAP\n<U002C> \\x2c\n<U002E> \\x2e\nEND CHARMAP\n");
    WriteFile("source",
              "LC_NUMERIC\ndecimal_point \"<U002C>\"\nthousands_sep \"<U002E>\"\ngrouping 3\n"
              "END LC_NUMERIC\n");
    // The status tells of the categories that are left out.
    [[maybe_unused]] const int status =
        std::system("localedef --quiet -c -f ./map -i ./source ./comma");
    // The C library looks in LOCPATH for the compiled locale, so it must be set before setlocale
    // and is needed only for that call.
    setenv("LOCPATH", directory.Path().c_str(), 1);
    std::setlocale(LC_NUMERIC, "comma");
    unsetenv("LOCPATH");
    std::locale::global(std::locale(std::locale::classic(), new Punctuation));
  }
  // The classic locale has a name, so this also resets the C library's locale, LC_NUMERIC
  // included.
  ~CommaLocale() { std::locale::global(std::locale::classic()); }

 private:
  struct Punctuation : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // The character's value is the group size, and the last size repeats: 1234567 becomes
    // 1.234.567.
    std::string do_grouping() const override { return "\3"; }
  };

  TempDirectory directory;
};

TEST(XmlAttributes, WritesIntegersInDecimalAndDoublesWithSixDecimals) {
  // A stream would print this type as the character A.
  EXPECT_EQ(Written({"v", uint8_t{65}}), "65");
  EXPECT_EQ(Written({"v", true}), "1");
  EXPECT_EQ(Written({"v", 4'000'000'000U}), "4000000000");
  for (const double value : {120.0, 67.5, -1.0 / 3, -DBL_MAX}) {
    EXPECT_EQ(Written({"v", value}), std::to_string(value));
  }
}

TEST(XmlAttributes, ReadsTheLeadingNumberIfItFits) {
  // A leading zero does not mean octal, and a number out of range gives no value rather than the
  // nearest int.
  const std::pair<const char*, std::optional<int>> cases[] = {
      {"12", 12}, {" -7 px", -7}, {"010", 10}, {"3.9", 3},         {"2147483647", INT32_MAX},
      {"", {}},   {"x1", {}},     {" ", {}},   {"2147483648", {}}, {"-99999999999999999999", {}},
  };
  for (const auto& [text, number] : cases) {
    const TiXmlElement element = With({"v", text});
    EXPECT_EQ(IntAttribute(&element, "v"), number) << text;
  }
}

TEST(XmlAttributes, IgnoresTheHostsLocale) {
  const CommaLocale locale;
  // Stops the test if the locale could not be built, as the checks below would then prove nothing.
  ASSERT_EQ(std::to_string(0.5), "0,500000");

  EXPECT_EQ(Written({"v", 1920.5}), "1920.500000");
  EXPECT_EQ(Written({"v", 3211264}), "3211264");
  const TiXmlElement element = With({"v", "3.250"});
  EXPECT_EQ(DoubleAttribute(&element, "v"), 3.25);
  EXPECT_EQ(IntAttribute(&element, "v"), 3);
}

}  // namespace
}  // namespace movra::test
