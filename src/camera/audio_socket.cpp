/*
 * Fetches a camera's audio over HTTP and passes it to the device's audio channel. OpenStream keeps
 * the channel's index and the session cookies, from which BuildSendData makes the request.
 * HandleReceivedData then moves parserState from the response head through the stream header to
 * the blocks, and HandleBlock converts and delivers each block. Closing resets all of this, so
 * every stream starts again at the response head.
 */
#include "camera/audio_socket.h"

#include "camera/frame_events.h"
#include "camera/stream_request.h"
#include "host/packets.h"
#include "host/plugin_instance.h"
#include "media/g711.h"
#include "text/message.h"

namespace movra {
namespace {

constexpr size_t kBufferSize = 64 * 1024;
constexpr size_t kStreamHeaderSize = 46;
constexpr size_t kBlockHeaderSize = 20;

// The 16-bit fields of the stream header, with the values that mean 8 kHz A-law.
constexpr struct {
  size_t offset;
  uint16_t expected;
  const char* complaint;
} kStreamHeaderFields[] = {
    {2, 2, "data id invalid value"}, {8, 0, "format invalid value"}, {12, 0, "samp freq not 8 Khz"},
    {14, 6, "data unknown format"},  {16, 0, "response error code"},
};

}  // namespace

MovraHTTPAudioSocket::MovraHTTPAudioSocket(const BaseDevice& device)
    : BaseSocket(kPlaceholderHost, GetPluginInstance()->GetDefaultPort(), true, false,
                 GetPluginInstance()->GetDefaultUsername(),
                 GetPluginInstance()->GetDefaultPassword()),
      device(device) {
  AllocateBuffer(kBufferSize);
}

void MovraHTTPAudioSocket::OpenStream(const AudioBase* audio, const HTTPCookieJar& sessionCookies) {
  if (!audio) {
    ReportMissingChannel();
    return;
  }
  const int index = static_cast<int>(audio->index);
  if (!sessionCookies.HasCookies()) {
    HostLog(LogError, "%s no HTTP cookie on Movra audio input %d", host.c_str(), index);
    return;
  }
  BaseSocket::Open();
  if (!IsOpen()) return;
  // Kept only once the socket is open; Reset forgets both.
  audioIndex = index;
  cookies = sessionCookies;
  HostLog(LogDebug, "%s Movra HTTP audio socket open", host.c_str());
}

bool MovraHTTPAudioSocket::IsReopenDue() {
  if (!IsAttemptDue()) return false;
  // Noted here and not in OpenStream, so a yes uses up the attempt even if nothing gets opened.
  lastOpenAttempt = UnixTime();
  return true;
}

void MovraHTTPAudioSocket::Reset() {
  BaseSocket::Reset();
  cookies.Clear();
  parserState = ParserState::ResponseHead;
  audioIndex = -1;
  delivering = false;
}

void MovraHTTPAudioSocket::OnClosing() {
  HostLog(LogDebug, "%s Movra HTTP audio socket closed", host.c_str());
  // This has to come before Reset, which clears the flag.
  if (delivering) RetryAtOnce();
  Reset();
}

bool MovraHTTPAudioSocket::BuildSendData(MutableByteSpan out, size_t& length) {
  if (!cookies.HasCookies()) {
    HostLog(LogError, "%s Movra audio socket missing cookie", host.c_str());
    return false;
  }
  const URL url("http", host, port, "/cgi-bin/get_audio.cgi", user, password);
  return CopyRequest(MakeStreamRequest(url, cookies), out, length);
}

bool MovraHTTPAudioSocket::HandleReceivedData(MutableByteSpan data, pt::datetime now) {
  const AudioBase* audio = device.GetAudio(audioIndex);
  if (!audio) return ReportMissingChannel();

  MutableByteSpan rest = data;
  if (parserState == ParserState::ResponseHead) {
    const size_t headEnd = FindBytes(rest, CBaseResponse::kHeadEnd);
    // Nothing is consumed yet, so the search runs over the whole head again when more has arrived.
    if (headEnd == kNotFound) return true;
    rest = rest.subspan(headEnd + CBaseResponse::kHeadEnd.size());
    parserState = ParserState::StreamHeader;
  }
  if (parserState == ParserState::StreamHeader && rest.size() >= kStreamHeaderSize) {
    if (!CheckStreamHeader(rest)) return false;
    rest = rest.subspan(kStreamHeaderSize);
    parserState = ParserState::Blocks;
  }
  // Worked out anew on each call, as the channel's block size can change. With 1024 samples a
  // block takes 1044 bytes; with none it is the bare header of 20.
  const size_t blockSize = kBlockHeaderSize + audio->bufSizeSamples;
  while (parserState == ParserState::Blocks && rest.size() >= blockSize) {
    if (!HandleBlock(rest.first(blockSize), *audio, now)) return false;
    rest = rest.subspan(blockSize);
  }
  // An incomplete header or block stays for the next call. Of 2500 bytes in blocks of 1044, two
  // blocks are consumed and 412 bytes remain.
  Consume(data.size() - rest.size());
  return true;
}

bool MovraHTTPAudioSocket::CheckStreamHeader(ByteSpan header) const {
  for (const auto& [offset, expected, complaint] : kStreamHeaderFields) {
    // Each field gets a new reader, so its offset counts from the start of the header.
    if (const uint16_t value = ByteReader(header).Skip(offset).U16(); value != expected) {
      HostLog(LogError, "%s Movra response audio %s %d", host.c_str(), complaint, value);
      return false;
    }
  }
  return true;
}

bool MovraHTTPAudioSocket::HandleBlock(MutableByteSpan block, const AudioBase& audio,
                                       pt::datetime now) {
  // One reader moves through the header, so these reads must keep the order of its fields.
  ByteReader header(block);
  const uint16_t dataId = header.Skip(2).U16();
  const pt::datetime second = ReadCameraTime(header.Skip(4));
  const uint16_t milliseconds = header.U16();
  const uint16_t length = header.Skip(2).U16();
  const MutableByteSpan samples = block.subspan(kBlockHeaderSize);
  if (dataId != 0) {
    HostLog(LogError, "%s Movra audio data id invalid value %d", host.c_str(), dataId);
    return false;
  }
  // The block was cut by the channel's size, not by this field. If the two differ, the start of
  // the next block is unknown, so the stream is given up.
  if (length != samples.size()) {
    HostLog(LogError, "%s invalid audio data len %d", host.c_str(), length);
    return false;
  }
  if (samples.empty()) return true;  // the channel has no block size yet
  // Both codings take one byte per sample, so the conversion can overwrite its input.
  ConvertALawToMuLaw(samples.data(), samples.data(), samples.size());
  // A frame without a valid camera time gets the time of its arrival.
  audio.OnFrame({.data = samples,
                 .frameType = FrameAudio,
                 .codec = CodecG711U,
                 .captureTime = pt::isvalid(second) ? second + milliseconds : now});
  // Set only after real samples, so a stream of empty blocks does not earn an immediate retry when
  // it closes.
  delivering = true;
  return true;
}

// The result is always false, so that HandleReceivedData can return it directly and give up the
// stream.
bool MovraHTTPAudioSocket::ReportMissingChannel() const {
  HostLog(LogError, "%s could not find Movra audio input", host.c_str());
  return false;
}

}  // namespace movra
