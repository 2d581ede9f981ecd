#include "text/url.h"

#include <gtest/gtest.h>

namespace movra {
namespace {

TEST(URL, SplitsATextIntoItsFields) {
  const struct {
    const char *text, *scheme, *host;
    uint16_t port;
    const char *path, *query, *fragment;
  } cases[] = {
      {"http://10.0.0.5/a.cgi?x=1&y=2", "http", "10.0.0.5", 80, "/a.cgi", "?x=1&y=2", ""},
      {"rtsp://cam/live", "rtsp", "cam", 554, "/live", "", ""},
      {"rtsp://cam:8554", "rtsp", "cam", 8554, "/", "", ""},
      {"RTSP://cam/x", "RTSP", "cam", 80, "/x", "", ""},
      {"cam/x?a=1", "", "", 80, "/", "", ""},
      {"http://cam:abc/", "http", "cam", 0, "/", "", ""},
      {"http://cam:-1/", "http", "cam", 0, "/", "", ""},
      {"http://cam:70000/", "http", "cam", 65535, "/", "", ""},
      {"http://cam:/", "http", "cam", 80, "/", "", ""},
      {"http://cam: 81x:82/", "http", "cam", 81, "/", "", ""},
      {"http://cam:\v\f81/", "http", "cam", 81, "/", "", ""},
      {"http://cam: +81/", "http", "cam", 0, "/", "", ""},
      {"http://user:word@cam/", "http", "user", 0, "/", "", ""},
      {"http://cam?x=1", "http", "cam", 80, "", "?x=1", ""},
      {"http://cam/p?#top", "http", "cam", 80, "/p", "", "top"},
      {"http://cam/p?a=1#top?b", "http", "cam", 80, "/p", "?a=1", "top?b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const URL url(c.text);
    EXPECT_EQ(url.scheme, c.scheme);
    EXPECT_EQ(url.host, c.host);
    EXPECT_EQ(url.port, c.port);
    EXPECT_EQ(url.path, c.path);
    EXPECT_EQ(url.GetQuery(), c.query);
    EXPECT_EQ(url.fragment, c.fragment);
    EXPECT_EQ(url.user + url.password, "");
  }
}

TEST(URL, WritesThePortAndParametersVerbatimButNeverTheCredentials) {
  URL url("http", "10.0.0.5", 80, "cgi-bin/a.cgi?q=1#end", "admin", "secret");
  url.AddParam("a", -5);
  url.AddParam("flag", "");
  url.AddParam("a", "b c&d");
  EXPECT_EQ(url.ToString(), "http://10.0.0.5:80/cgi-bin/a.cgi?q=1&a=-5&flag&a=b c&d#end");
  EXPECT_EQ(url.user + ":" + url.password, "admin:secret");
  EXPECT_EQ(url.params.Get("a"), "-5");
  EXPECT_EQ(url.params.Get("A"), "");
  url.ClearParams();
  EXPECT_EQ(url.GetPathAndQuery(), "/cgi-bin/a.cgi");

  EXPECT_EQ(URL("rtsp", "cam", 8554, "", "", "").ToString(), "rtsp://cam:8554/");
  EXPECT_EQ(URL("rtsp", "cam", 554, "/live", "", "").ToString(), "rtsp://cam:554/live");
}

TEST(URL, KeepsANameAndOneValueOfEachQueryPiece) {
  EXPECT_EQ(URLParams("a&b=&=c&d==1&e=2=3&&=&f=%20").ToString(), "a&b&c&d=1&e=2&f=%20");
}

TEST(URL, PercentEncodesAllThatCouldBreakARequestLine) {
  EXPECT_EQ(PercentEncode("Ntp-1.example_~:123"), "Ntp-1.example_~:123");
  EXPECT_EQ(PercentEncode("a b&c=#%\r\n\xE9"), "a%20b%26c%3D%23%25%0D%0A%E9");
}

}  // namespace
}  // namespace movra
