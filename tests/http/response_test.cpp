/*
 * Feeds raw bytes to HTTPResponse::Parse and checks what it leaves in the response: status,
 * headers, cookies, body and whether the reply is complete. False from Parse means that the bytes
 * are refused, while a reply still on its way gives true with complete unset. The last two tests
 * carry the progress member from one response object to the next, which lets a later parse of a
 * longer prefix of the same bytes skip work already done.
 */
#include "http/response.h"

#include <gmock/gmock.h>

namespace movra {
namespace {

TEST(HTTPResponse, ReadsTheStatusLine) {
  const struct {
    std::string line;
    int status;  // 0 if refused
    const char* reason;
  } cases[] = {
      {"HTTP/1.0 200 OK", 200, "OK"},
      {"HTTP/1.1 404 Not Found", 404, "Not Found"},
      {"HTTP/1.1 200 ", 200, ""},
      {"HTTP/1.1 200"},
      {"HTTP/1.1 abc OK"},
      {"HTTP/ 200 OK"},
      {"HTTP 200 OK"},
      {"http/1.1 200 OK"},
      {"RTSP/1.0 200 OK"},
      {""},
  };
  for (const auto& [line, status, reason] : cases) {
    SCOPED_TRACE(line);
    HTTPResponse response;
    ASSERT_EQ(response.Parse(AsBytes(line + "\r\n\r\n")), status != 0);
    // A refused line has no reason in the table, so the pointer is null and must not reach the
    // comparison below.
    if (status == 0) continue;
    EXPECT_EQ(response.status, status);
    EXPECT_EQ(response.reason, reason);
  }
}

TEST(HTTPResponse, FindsTheEndOfTheBody) {
  enum Outcome { Invalid, Incomplete, Complete };
  // A length of 18446744073709551615 still fits in 64 bits and just waits for more, while one
  // above it is refused. With a length announced, the body stays empty until it is whole: four of
  // five bytes give "". Without a usable length, the body is what has arrived so far, and the
  // reply stays incomplete.
  const struct {
    std::string afterStatusLine;
    Outcome outcome;
    std::string body;
  } cases[] = {
      {"Content-Length: 5\r\n\r", Incomplete, ""},
      {"Content-Length: 5\r\n\r\nhell", Incomplete, ""},
      {"Content-Length: 5\r\n\r\nhello", Complete, "hello"},
      {"content-length:  5 bytes\r\n\r\nhello world", Complete, "hello"},
      {"Content-Length: 0\r\n\r\n", Complete, ""},
      {"Content-Length: 18446744073709551615\r\n\r\nhello", Incomplete, ""},
      {"Content-Length: -1\r\n\r\nhello", Invalid},
      {"Content-Length: +5\r\n\r\nhello", Invalid},
      {"Content-Length: -0\r\n\r\nhello", Invalid},
      {"Content-Length: \v5\r\n\r\nhello", Complete, "hello"},
      {"Content-Length: 18446744073709551616\r\n\r\nhello", Invalid},
      {"Content-Length: abc\r\n\r\nhello", Invalid},
      {"Content-Length: \r\n\r\nhello", Incomplete, "hello"},
      {"Content-Length:2\r\n\r\nhello", Incomplete, "hello"},
      {"\r\nhello\r\n\r\nworld", Incomplete, "hello\r\n\r\nworld"},
      {"no separator\r\n\nContent-Length: 2\r\n\r\nhello", Complete, "he"},
      {"Transfer-Encoding: chunked\r\n\r\nhello", Invalid},
      {"Transfer-Encoding: Chunked\r\n\r\nhello", Incomplete, "hello"},
      {"Transfer-Encoding: chunked\r\nContent-Length: 2\r\n\r\nhello", Complete, "he"},
  };
  for (const auto& [afterStatusLine, outcome, body] : cases) {
    SCOPED_TRACE(afterStatusLine);
    const std::string data = "HTTP/1.0 200 OK\r\n" + afterStatusLine;
    HTTPResponse response;
    EXPECT_EQ(response.Parse(AsBytes(data)), outcome != Invalid);
    EXPECT_EQ(response.complete, outcome == Complete);
    EXPECT_EQ(response.GetBody(), body);
  }
  EXPECT_FALSE(HTTPResponse().Parse({}));
}

TEST(HTTPResponse, GivesTheFirstHeaderOfANameTrimmed) {
  HTTPResponse response;
  // The value is split off at the first colon, so the second one stays in it, and the blanks and
  // the tab around it go.
  ASSERT_TRUE(response.Parse(AsBytes("HTTP/1.0 200 OK\r\nNote:  a: b \t\r\nNote: c\r\n\r\n")));
  EXPECT_EQ(response.GetHeader("NOTE"), "a: b");
  EXPECT_FALSE(response.HasHeader("Not"));
}

TEST(HTTPResponse, TakesCookiesAndAttributesFromTheFirstSetCookieOnly) {
  // An attribute without an equals sign, such as HttpOnly, is dropped. Max-Age is held like a
  // cookie, and the path comes last, with its name spelled as it was sent.
  const std::pair<std::string, const char*> cases[] = {
      {"lang=en; Path=/; HttpOnly", "lang=en; Path=/"},
      {"id=1; Max-Age=60; path=/x", "Max-Age=60; id=1; path=/x"},
      {"id=1\r\nSet-Cookie: other=2", "id=1"},
      {"id=1;; id=2", "id=1"},
      {"a=; b=c=d; e==f", "e=f"},
  };
  for (const auto& [value, cookies] : cases) {
    HTTPResponse response;
    ASSERT_TRUE(response.Parse(AsBytes("HTTP/1.0 200 OK\r\nSet-Cookie: " + value + "\r\n\r\n")));
    EXPECT_EQ(response.cookies.ToHeaderValue(), cookies) << value;
  }
}

TEST(HTTPResponse, TakesAHeadAsLongAsTheReceiveBuffer) {
  std::string head = "HTTP/1.0 200 OK\r\nName: ";
  // With the four bytes that end the head, this makes 65535 bytes. The 23 taken off below are the
  // 17 of the status line with its line end and the 6 of "Name: ".
  head.resize(65535 - 4, 'x');
  HTTPResponse response;
  ASSERT_TRUE(response.Parse(AsBytes(head + "\r\n\r\n")));
  EXPECT_EQ(response.GetHeader("Name").size(), head.size() - 23);
}

// What keeps a reply that trickles in from costing the square of its length.
TEST(HTTPResponse, ResumesWhereTheLastParseOfTheSameBytesStopped) {
  const std::string head = "HTTP/1.0 200 OK\r\nContent-Length: 9\r\n\r\n";
  const std::string reply = head + "hello you";
  const ByteSpan data = AsBytes(reply);

  // No head end begins before the last three bytes of a head-less prefix, so no parse looks there
  // again, not even for one that is there.
  HTTPResponse prefix;
  // The head has 38 bytes. Of 37, the last three start at 34, where the head end may still begin,
  // so the next search starts there.
  ASSERT_TRUE(prefix.Parse(data.first(head.size() - 1)));
  EXPECT_EQ(prefix.progress.searched, head.size() - 4);
  HTTPResponse past;
  past.progress.searched = head.size() - 3;
  ASSERT_TRUE(past.Parse(data));
  EXPECT_EQ(past.status, 0);

  // A head is read again only once its announced body can be whole.
  HTTPResponse early;
  ASSERT_TRUE(early.Parse(data.first(head.size() + 3)));
  EXPECT_EQ(early.status, 200);
  EXPECT_EQ(early.progress.wholeAt, reply.size());
  HTTPResponse waiting;
  // One byte short of wholeAt, 46 of 47, the parse returns before it reads the head, which leaves
  // the status at 0 and the headers empty.
  waiting.progress = early.progress;
  ASSERT_TRUE(waiting.Parse(data.first(reply.size() - 1)));
  EXPECT_FALSE(waiting.complete);
  EXPECT_EQ(waiting.status, 0);
  EXPECT_TRUE(waiting.headers.empty());
  HTTPResponse whole;
  whole.progress = waiting.progress;
  ASSERT_TRUE(whole.Parse(data));
  EXPECT_TRUE(whole.complete);
  EXPECT_EQ(whole.GetBody(), "hello you");
}

// The client parses all that has arrived each time more does, keeping what the last parse learned.
TEST(HTTPResponse, ParsedAgainWithItsProgressAsBytesArriveReadsAsIfParsedAfresh) {
  const std::string replies[] = {
      "HTTP/1.0 200 OK\r\nContent-Length: 5\r\nSet-Cookie: id=1\r\n\r\nhello world",
      "HTTP/1.0 200 OK\r\nA: 1\r\n\rB: 2\r\r\nContent-Length: 2\r\n\r\nhello",
      "HTTP/1.0 200 OK\r\nContent-Length: 18446744073709551615\r\n\r\nhello",
      "HTTP/1.0 200 OK\r\nContent-Length: 9\r\n\r\nhel",
      "HTTP/1.0 200 OK\r\nNo-Length: 9\r\n\r\nhello",
      "HTTP/1.0 200 OK\r\nContent-Length: -1\r\n\r\nhello",
  };
  for (const std::string& reply : replies) {
    ParseProgress progress;
    for (size_t size = 1; size <= reply.size(); ++size) {
      SCOPED_TRACE(reply.substr(0, size));
      const ByteSpan data = AsBytes(reply).first(size);
      HTTPResponse fresh, resumed;
      resumed.progress = progress;
      const bool valid = fresh.Parse(data);
      ASSERT_EQ(resumed.Parse(data), valid);
      if (!valid) break;
      progress = resumed.progress;
      ASSERT_EQ(resumed.complete, fresh.complete);
      // Until the reply is whole, the resumed parse may have skipped the head, so its fields can
      // differ from those of the fresh one.
      if (!fresh.complete) continue;
      EXPECT_EQ(resumed.status, fresh.status);
      EXPECT_EQ(resumed.GetBody(), fresh.GetBody());
      EXPECT_EQ(resumed.cookies.ToHeaderValue(), fresh.cookies.ToHeaderValue());
    }
  }
}

}  // namespace
}  // namespace movra
