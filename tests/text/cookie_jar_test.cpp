#include "text/cookie_jar.h"

#include <gtest/gtest.h>

namespace movra {
namespace {

TEST(CookieJar, KeepsTheFirstValueSetAndWritesNamesInByteOrder) {
  HTTPCookieJar jar;
  jar.path = "/";
  EXPECT_FALSE(jar.HasCookies());
  jar.Set("a", "1");
  jar.Set("a", "2");
  jar.Set("c", "");
  jar.Set("B", "2");
  EXPECT_EQ(jar.ToHeaderValue(), "B=2; a=1; c=; Path=/");

  std::string value;
  EXPECT_TRUE(jar.Get("a", value));
  EXPECT_EQ(value, "1");
  jar.Remove("a");
  EXPECT_FALSE(jar.Get("a", value));
  EXPECT_EQ(value, "");

  jar.Clear();
  EXPECT_EQ(jar.ToHeaderValue(), "");
}

TEST(CookieJar, MergeReplacesValuesAndThePathButRemovesNoCookie) {
  HTTPCookieJar jar;
  jar.path = "/";
  jar.Set("a", "1");
  jar.Set("b", "3");
  HTTPCookieJar reply;
  reply.Set("a", "2");
  reply.Set("c", "4");
  jar.Merge(reply);
  EXPECT_EQ(jar.ToHeaderValue(), "a=2; b=3; c=4");
}

}  // namespace
}  // namespace movra
