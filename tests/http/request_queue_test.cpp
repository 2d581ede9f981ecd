/*
 * Tests the request queue without a socket: building the front request into a buffer, parsing
 * received bytes as its reply, and reporting when a batch is done. Each step answers with a code
 * and a message, and the tests compare both. Building or parsing leaves the request in the queue,
 * so one queued request serves several checks until PopFront or Clear removes it.
 */
#include "http/request_queue.h"

#include <gmock/gmock.h>

namespace movra {
namespace {

using testing::FieldsAre;

const URL kUrl("http://cam/a.cgi?x=1");

TEST(HTTPRequestQueue, BuildsOnlyARequestThatExistsAndFits) {
  const std::string text = "GET /a.cgi?x=1 HTTP/1.0\r\nHost: cam\r\nUser-Agent: NeltoDVR\r\n\r\n";
  // Exactly the 60 bytes of the request, so it just fits. The subspan below is one byte shorter
  // and must be refused.
  std::vector<uint8_t> buffer(text.size());
  size_t length = 0;
  HTTPRequestQueue queue(HTTPVersion::V1_0);
  EXPECT_THAT(queue.BuildRequest(buffer, length),
              FieldsAre(QueueNothingToSend, "no messages to send"));

  queue.PushBack({kUrl});
  EXPECT_THAT(queue.BuildRequest(buffer, length), FieldsAre(QueueOK, ""));
  EXPECT_EQ(AsText(ByteSpan(buffer).first(length)), text);
  EXPECT_THAT(queue.BuildRequest(MutableByteSpan(buffer).subspan(1), length),
              FieldsAre(QueueRequestTooLong, "request too long; request_length: 60 bytes"));

  // Goes before the valid request, so it is the one that gets built.
  queue.PushFront({.url = kUrl, .method = HTTPMethod{2}});
  EXPECT_THAT(queue.BuildRequest(buffer, length),
              FieldsAre(QueueEmptyRequest, "empty request string to send"));
}

TEST(HTTPRequestQueue, TakesWhatHasArrivedAsTheReplyOnceTheCameraCloses) {
  const struct {
    std::string_view data;
    HTTPQueueCode code;
    const char *text, *body;
  } cases[] = {
      {"HTTP/1.0 200 OK\r\n\r\npart", QueueOK, "", "part"},
      {"HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\npart", QueueOK, "", ""},
      {"HTTP/1.0 404 Not Found\r\n\r\n", QueueBadStatus,
       "Received HTTP status 404 Not Found, expected 200 OK.", ""},
      {"HTTP/1.0 200 OK\r\n", QueueBadStatus, "Received HTTP status 0 , expected 200 OK.", ""},
  };
  HTTPRequestQueue queue(HTTPVersion::V1_0);
  HTTPResponse unasked;
  // Even a complete reply is refused when no request is waiting for it.
  EXPECT_THAT(queue.ParseResponse(AsBytes(cases[0].data), 0, unasked),
              FieldsAre(QueueNothingToParse, "no messages to parse"));

  queue.PushBack({kUrl});
  for (const auto& [data, code, text, body] : cases) {
    SCOPED_TRACE(data);
    HTTPResponse open, closed;
    // The second argument tells whether the connection is still open: with 1 the same bytes are
    // incomplete, with 0 they are final.
    EXPECT_THAT(queue.ParseResponse(AsBytes(data), 1, open),
                FieldsAre(QueueIncomplete, "response incomplete; Path: /a.cgi?x=1"));
    closed.progress = open.progress;  // as the socket keeps it from one receive to the next
    EXPECT_THAT(queue.ParseResponse(AsBytes(data), 0, closed), FieldsAre(code, text));
    EXPECT_EQ(closed.GetBody(), body);
  }
}

TEST(HTTPRequestQueue, BackgroundRefusedAndClearedRequestsMakeNoBatch) {
  HTTPRequestQueue queue(HTTPVersion::V1_0);
  queue.PushBack({kUrl});
  queue.Clear();
  // A refused request is not queued, so the PopFront below removes the background one.
  EXPECT_THAT(queue.PushFront({URL("rtsp://cam/")}),
              FieldsAre(QueueNotHTTP, "Request is not HTTP: rtsp"));
  queue.PushBack({.url = kUrl, .background = true});
  queue.PopFront();

  EXPECT_TRUE(queue.IsEmpty());
  EXPECT_FALSE(queue.TakeBatchDone());
}

}  // namespace
}  // namespace movra
