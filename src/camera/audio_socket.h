#pragma once

#include "device/device.h"
#include "net/base_socket.h"
#include "text/cookie_jar.h"

namespace movra {

// The audio that goes with a JPEG stream: an endless HTTP reply of one stream header and then
// blocks of A-law samples, which reach the audio channel as mu-law. Anything unexpected closes the
// socket, and only the video input opens it again: with its own open, and beside the running video
// when IsReopenDue() says so.
class MovraHTTPAudioSocket : public BaseSocket {
 public:
  // Starts with the plug-in's default port and credentials.
  explicit MovraHTTPAudioSocket(const BaseDevice& device);

  // `audio` is a channel of the device. Without it, or without a cookie, nothing is opened.
  void OpenStream(const AudioBase* audio, const HTTPCookieJar& sessionCookies);

  // At once after a stream that was delivering, once in SecondsPerConnect; otherwise when
  // SecondsPerConnect have passed since the last attempt. A yes counts as an attempt, also when
  // the attempt then opens nothing for want of a cookie.
  bool IsReopenDue();

  void Reset() override;
  bool BuildSendData(MutableByteSpan out, size_t& length) override;
  bool HandleReceivedData(MutableByteSpan data, pt::datetime now) override;

 protected:
  void OnClosing() override;

 private:
  enum class ParserState { ResponseHead, StreamHeader, Blocks };

  static size_t FindBytes(ByteSpan data, std::string_view pattern) {
    return movra::FindBytes(data, pattern);
  }
  bool CheckStreamHeader(ByteSpan header) const;
  bool HandleBlock(MutableByteSpan block, const AudioBase& audio, pt::datetime now);
  bool ReportMissingChannel() const;

  // The channel is looked up on every use, as the host can have it deleted at any time.
  const BaseDevice& device;
  int audioIndex = -1;

  HTTPCookieJar cookies;
  ParserState parserState = ParserState::ResponseHead;
  bool delivering = false;  // a block has reached the channel since the open
};

}  // namespace movra
