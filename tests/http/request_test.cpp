/*
 * Builds requests from a URL, a method and a version and compares the whole text that ToString
 * gives, since the order of the header lines counts as well as their content. A third test calls
 * WriteBasicAuthorization directly to reach its limits.
 */
#include "http/request.h"

#include <gmock/gmock.h>

namespace movra {
namespace {

TEST(HTTPRequest, GetCarriesItsParametersUnescapedAndNoPort) {
  URL url("http", "192.168.0.10", 8080, "/cgi-bin/a.cgi?x=1", "", "");
  url.AddParam("area", "1,2/3");
  HTTPRequest request(url, HTTPMethod::Get, HTTPVersion::V1_0, "Agent");
  request.cookies.path = "/";  // alone, it is no cookie

  EXPECT_EQ(request.ToString(),
            "GET /cgi-bin/a.cgi?x=1&area=1,2/3 HTTP/1.0\r\n"
            "Host: 192.168.0.10\r\n"
            "User-Agent: Agent\r\n\r\n");
}

TEST(HTTPRequest, PostCarriesItsParametersAsTheBody) {
  HTTPRequest request(URL("http://cam/set.cgi?a=1&b=2", "admin", "secret"), HTTPMethod::Post,
                      HTTPVersion::V1_1, "Agent");
  request.cookies.Set("id", "7");

  EXPECT_EQ(request.ToString(),
            "POST /set.cgi HTTP/1.1\r\n"
            "Host: cam\r\n"
            "User-Agent: Agent\r\n"
            "Content-Length: 7\r\n"
            "Content-Type: application/x-www-form-urlencoded\r\n"
            "Connection: close\r\n"
            "Cache-Control: no-cache\r\n"
            "Cookie: id=7\r\n"
            "Authorization: Basic YWRtaW46c2VjcmV0\r\n\r\n"
            "a=1&b=2");

  // Without parameters the body is empty, and both Content-Length and Content-Type go with it.
  request.url.ClearParams();
  EXPECT_THAT(request.ToString(), testing::Not(testing::HasSubstr("Content-")));
}

TEST(HTTPRequest, AuthorizationNeedsBothCredentialsAndRoomForThem) {
  const auto line = [](const std::string& user, const std::string& password) {
    std::string text;
    WriteBasicAuthorization(text, user, password);
    return text;
  };
  const std::string empty = "Authorization: Basic \r\n";

  EXPECT_EQ(line("a", "bc"), "Authorization: Basic YTpiYw==\r\n");
  EXPECT_EQ(line("a", ""), "");
  EXPECT_EQ(line("", "b"), "");
  // With "a:" before it, a password of 3070 bytes makes 3072, which Base64 turns into exactly
  // 4096. One byte more needs 4100, and then the line is written without credentials.
  EXPECT_EQ(line("a", std::string(3070, 'p')).size(), empty.size() + 4096);
  EXPECT_EQ(line("a", std::string(3071, 'p')), empty);
}

}  // namespace
}  // namespace movra
