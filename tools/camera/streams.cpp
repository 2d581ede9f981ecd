/*
 * Produces what a simulated camera sends on an open connection: JPEG pictures or audio over HTTP,
 * and H.264 or audio as interleaved RTP. An opener builds the stream; from then on Send() has the
 * subclass write each frame that is due and moves the index on. Frame times, timestamps and the
 * place in the audio are computed from that index, so they cannot drift from the clock. Skip() and
 * Misbehave() advance the same index without sending frames, and all of them account for their
 * work in the shared Source.
 */
#include "tools/camera/streams.h"

#include <ctime>
#include <initializer_list>
#include <optional>

namespace movra::sim {
namespace {

constexpr int kSecond = 1000;
constexpr int kSamplesPerMs = 8;

// Most significant byte first.
template <int kBytes>
void Append(std::string& out, uint64_t value) {
  // Bits above kBytes are dropped: Append<2> writes 2950 as 0B 86, and sequence number 65536 as 00
  // 00.
  for (int i = kBytes - 1; i >= 0; --i) out += static_cast<char>(value >> (8 * i));
}

void Put(std::string& block, size_t offset, std::initializer_list<int> bytes) {
  // at() throws beyond the end, so the block must have its full size before this. Values are cut
  // to their low byte.
  for (const int byte : bytes) block.at(offset++) = static_cast<char>(byte);
}

// With the month counted from 1.
std::tm Calendar(int64_t time) {
  const std::time_t seconds = time / kSecond;
  std::tm fields{};
  gmtime_r(&seconds, &fields);
  ++fields.tm_mon;
  return fields;
}

void PutDateAndTime(std::string& block, size_t offset, int64_t time) {
  const std::tm t = Calendar(time);
  Put(block, offset, {t.tm_year, t.tm_mon, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec});
}

void PutMilliseconds(std::string& block, size_t offset, int64_t time) {
  const int milliseconds = static_cast<int>(time % kSecond);
  Put(block, offset, {milliseconds >> 8, milliseconds});
}

bool HasMotion(const Source& source, int64_t time) {
  // Motion fills the odd seconds, such as 1000 to 1999 ms. It follows from the time alone, so the
  // streams of a camera need not coordinate.
  if (source.motion == Motion::Periodic) return time / kSecond % 2 == 1;
  return source.motion == Motion::On;
}

struct EventOffsets {
  size_t code;
  size_t secondCode;  // Family 5, after its escape code.
  size_t motionByte;  // The other families, after theirs.
};

// Goes through all the ways of saying the same: three plain codes and the family's escape.
void PutMotion(std::string& block, EventOffsets at, int family, int64_t index, bool motion) {
  constexpr int kFirstMotionCode = 3;
  constexpr int kFamily5Escape = 6;
  constexpr int kEscape = 7;
  constexpr int kMotionBit = 0x02;
  // Codes 0 to 2 mean no motion and 3 to 5 motion, in the upper half of the byte. Index 5 with
  // motion gives 3 + 2 = 5, written as 50 hex; every fourth index takes the escape instead.
  const int code = (motion ? kFirstMotionCode : 0) + static_cast<int>(index % 3);
  if (index % 4 != 0) {
    Put(block, at.code, {code << 4});
  } else if (family == 5) {
    Put(block, at.code, {kFamily5Escape << 4});
    Put(block, at.secondCode, {code << 4});
  } else {
    Put(block, at.code, {kEscape << 4});
    Put(block, at.motionByte, {motion ? kMotionBit : 0});
  }
}

class JpegStream : public Stream {
 public:
  JpegStream(Source& source, int fps, int64_t now)
      : Stream(source, Medium::Video, {fps, kSecond}, now) {}

 private:
  static constexpr EventOffsets kEvents{.code = 1, .secondCode = 27, .motionByte = 34};
  static constexpr size_t kTimeOffset = 8;
  static constexpr size_t kFrameNumberOffset = 14;

  SentFrame Write(std::string& out) override {
    // The footer holds the frame's number within its second, which counts in whole milliseconds.
    const int number = static_cast<int>(index % rate.frames);
    // Uses whole milliseconds per frame: at 15 fps, index 44 is number 14 of second 2, so 2000 +
    // 14 * 66 = 2924, where Time() gives 2933.
    const int64_t time = index / rate.frames * kSecond + number * (kSecond / rate.frames);
    const bool motion = HasMotion(source, time);
    std::string footer(source.family == 5 ? 32 : 48, '\0');
    PutMotion(footer, kEvents, source.family, index, motion);
    PutDateAndTime(footer, kTimeOffset, time);
    Put(footer, kFrameNumberOffset, {number});

    const std::string& image = NextPicture(*source.jpeg).units[0];
    // The length counts the footer too, so a client that reads by length gets both in one body.
    // The boundary that opens this part is already out, from the frame before or from
    // OpenJpegStream().
    out += "Content-Type: image/jpeg\r\nContent-Length: " +
           std::to_string(image.size() + footer.size()) + "\r\n\r\n";
    out.append(image).append(footer).append("\r\n--myboundary\r\n");
    return {.data = source.record ? image : "", .time = time, .key = true, .motion = motion};
  }
};

class HttpAudioStream : public Stream {
 public:
  // Eight frames in 2950 ms is one block of 2950 samples every 368.75 ms. Kept as a ratio, the
  // rate has no rounding error to add up.
  HttpAudioStream(Source& source, int64_t now)
      : Stream(source, Medium::Audio, {kSamplesPerMs, kSamples}, now) {}

 private:
  static constexpr int kSamples = 2950;
  static constexpr size_t kTimeOffset = 8;
  static constexpr size_t kMillisecondsOffset = 14;
  static constexpr size_t kLengthOffset = 18;

  SentFrame Write(std::string& out) override {
    SentFrame frame{.data = Samples(kSamples), .time = Time()};
    std::string header(kLengthOffset, '\0');
    PutDateAndTime(header, kTimeOffset, frame.time);
    PutMilliseconds(header, kMillisecondsOffset, frame.time);
    Append<2>(header, kSamples);
    out.append(header).append(frame.data);
    return frame;
  }
};

// Writes one RTP stream and its sender reports as interleaved frames (RFC 2326 10.12).
class RtpWriter {
 public:
  RtpWriter(int channel, int ticksPerMs) : channel(channel), ticksPerMs(ticksPerMs) {}

  // Sends a report when one is due, as it is before the first packet.
  void Report(std::string& out, int64_t time) {
    constexpr int kInterval = 2 * kSecond;
    constexpr int64_t kSecondsFrom1900To1970 = 2208988800;
    constexpr int kSenderReport = 200;
    constexpr int kSourceDescription = 202;
    // An item of type 1 and length 5, then a zero that ends the list and fills the word. The
    // explicit size keeps that zero, where a plain literal would stop short of it.
    constexpr std::string_view kCname{"\1\5movra\0", 8};
    if (time < nextReport) return;
    nextReport = time + kInterval;

    std::string report;
    // The low bits hold the length in 32-bit words minus one: 7 words give 6 here, and 4 words
    // give 3 in the source description below.
    Append<4>(report, 0x80000006 | kSenderReport << 16);
    Append<4>(report, Ssrc());
    Append<4>(report, time / kSecond + kSecondsFrom1900To1970);
    // The middle of the millisecond, which survives a receiver's rounding down.
    Append<4>(report, ((2 * (time % kSecond) + 1) << 31) / kSecond);
    Append<4>(report, time * ticksPerMs);
    Append<4>(report, packets);
    Append<4>(report, octets);
    Append<4>(report, 0x81000003 | kSourceDescription << 16);
    Append<4>(report, Ssrc());
    report += kCname;
    Frame(out, channel + 1, report.size());
    out += report;
  }

  void Packet(std::string& out, int payloadType, bool marker, uint32_t timestamp,
              std::string_view prefix, std::string_view payload) {
    // The count before the increment becomes the packet's number. The octets leave out the 12-byte
    // header, as a sender report requires.
    Write(out, packets++, payloadType, marker, timestamp, prefix, payload);
    octets += prefix.size() + payload.size();
  }

  // A packet under the number of the last one, as when a camera sends that again.
  void Repeat(std::string& out, int payloadType, bool marker, uint32_t timestamp,
              std::string_view payload) {
    // Needs an earlier Packet(). Neither counter moves, so the next Packet() takes the following
    // number.
    Write(out, packets - 1, payloadType, marker, timestamp, {}, payload);
  }

 private:
  void Write(std::string& out, uint32_t number, int payloadType, bool marker, uint32_t timestamp,
             std::string_view prefix, std::string_view payload) const {
    constexpr size_t kHeaderSize = 12;
    // Close to the wrap, so that even a short run crosses it.
    constexpr uint32_t kFirstSequence = 65500;
    Frame(out, channel, kHeaderSize + prefix.size() + payload.size());
    Append<2>(out, 0x8000 | marker << 7 | payloadType);
    Append<2>(out, kFirstSequence + number);
    Append<4>(out, timestamp);
    Append<4>(out, Ssrc());
    out.append(prefix).append(payload);
  }

  // Writes just the four bytes in front. The caller must append exactly `size` bytes after them,
  // or the receiver loses its place in the connection.
  static void Frame(std::string& out, int on, size_t size) {
    out += '$';
    Append<1>(out, on);
    Append<2>(out, size);
  }

  uint32_t Ssrc() const { return 0x4D560000 + channel; }

  const int channel;
  const int ticksPerMs;
  int64_t nextReport = 0;
  uint32_t packets = 0;
  uint32_t octets = 0;
};

class H264Stream : public Stream {
 public:
  H264Stream(Source& source, int fps, int channel, int64_t now)
      : Stream(source, Medium::Video, {fps, kSecond}, now), rtp(channel, kTicksPerMs) {}

 private:
  static constexpr int kTicksPerMs = 90;
  static constexpr size_t kMaxPayload = 1400;

  SentFrame Write(std::string& out) override {
    // A real frame ends the flood, so a later Misbehave() begins with a new timestamp and count.
    flood.reset();
    const Picture& picture = NextPicture(*source.h264);
    SentFrame frame{.time = Time(),
                    .rtpTimestamp = FrameTimestamp(),
                    .key = picture.key,
                    .motion = HasMotion(source, Time())};
    rtp.Report(out, frame.time);
    // The camera data shares the video's sequence numbers and timestamp but carries no marker,
    // which belongs to the picture's last packet.
    rtp.Packet(out, kDataPayloadType, false, frame.rtpTimestamp, {}, CameraData(frame));
    for (const std::string& unit : picture.units) {
      WriteUnit(out, unit, frame.rtpTimestamp, &unit == &picture.units.back());
      if (source.record) frame.data.append(kStartCode).append(unit);
    }
    return frame;
  }

  std::string CameraData(const SentFrame& frame) const {
    constexpr size_t kSize = 30;
    constexpr EventOffsets kEvents{.code = 7, .secondCode = 8, .motionByte = 11};
    const size_t timeOffset = source.family == 5 ? 16 : 22;
    std::string block = "\x71\x01";
    block.resize(kSize);
    PutMotion(block, kEvents, source.family, index, frame.motion);
    const std::tm t = Calendar(frame.time);
    Put(block, timeOffset, {t.tm_sec, t.tm_min, t.tm_hour, t.tm_mday, t.tm_mon, t.tm_year});
    PutMilliseconds(block, timeOffset + 6, frame.time);
    return block;
  }

  // RFC 6184 5.6 and 5.8: a packet of its own, or FU-A fragments.
  void WriteUnit(std::string& out, std::string_view unit, uint32_t timestamp, bool last) {
    constexpr int kFuA = 28;
    if (unit.size() <= kMaxPayload) {
      return rtp.Packet(out, kVideoPayloadType, last, timestamp, {}, unit);
    }
    // The unit's first byte is not sent as such: its upper three bits go into the first prefix
    // byte and its type into the second. A 3000-byte unit that starts with 65 hex gives pieces of
    // 1400, 1400 and 199 bytes, with the prefixes 7C 85, 7C 05 and 7C 45.
    std::string prefix(2, '\0');
    for (size_t at = 1; at < unit.size(); at += kMaxPayload) {
      const bool start = at == 1;
      const bool end = at + kMaxPayload >= unit.size();
      Put(prefix, 0, {(unit[0] & 0xE0) | kFuA, start << 7 | end << 6 | (unit[0] & 0x1F)});
      rtp.Packet(out, kVideoPayloadType, last && end, timestamp, prefix,
                 unit.substr(at, kMaxPayload));
    }
  }

  void Misbehave(int64_t now, std::string* out) override {
    constexpr int kBytesPerMs = 650;
    // One place short of the 16384 packets that a receiver may hold, so the repeats cost it a
    // look at them all, and do not make it throw them away.
    constexpr int kFragments = 16383;
    // Neither the first nor the last fragment of an IDR slice (RFC 6184 5.8), and one byte of it.
    constexpr std::string_view kFragment{"\x7C\x05\x88", 3};
    Skip(now);
    if (!flood) {
      // One tick before the next frame's timestamp, which no frame has.
      flood = Flood{.last = now, .timestamp = FrameTimestamp() - 1};
    }
    // Ten milliseconds earn 6500 bytes. A packet here takes 19, so 343 go out and the credit ends
    // at -17, which the next call makes up. Time without `out` earns nothing, so no burst follows
    // it.
    if (out) flood->credit += (now - flood->last) * kBytesPerMs;
    flood->last = now;
    while (out && flood->credit > 0) {
      const size_t before = out->size();
      if (flood->fragments < kFragments) {
        rtp.Packet(*out, kVideoPayloadType, false, flood->timestamp, {}, kFragment);
        ++flood->fragments;
      } else {
        rtp.Repeat(*out, kVideoPayloadType, true, flood->timestamp, kFragment);
      }
      const size_t sent = out->size() - before;
      flood->credit -= static_cast<int64_t>(sent);
      source.counters.floodBytes += sent;
    }
  }

  uint32_t FrameTimestamp() const {
    // Computed in 64 bits and then cut to 32, which wraps as RTP timestamps do. At 15 fps each
    // frame adds 6000.
    return static_cast<uint32_t>(index * kSecond * kTicksPerMs / rate.frames);
  }

  struct Flood {
    int64_t last;  // when the bytes so far were due
    uint32_t timestamp;
    int fragments = 0;
    int64_t credit = 0;  // bytes that are due
  };

  RtpWriter rtp;
  std::optional<Flood> flood;
};

class RtpAudioStream : public Stream {
 public:
  RtpAudioStream(Source& source, int channel, int64_t now)
      : Stream(source, Medium::Audio, {kSamplesPerMs, kSamples}, now),
        rtp(channel, kSamplesPerMs) {}

 private:
  static constexpr int kSamples = 240;

  SentFrame Write(std::string& out) override {
    SentFrame frame{.data = Samples(kSamples),
                    .time = Time(),
                    .rtpTimestamp = static_cast<uint32_t>(index * kSamples)};
    rtp.Report(out, frame.time);
    rtp.Packet(out, kAudioPayloadType, false, frame.rtpTimestamp, {}, frame.data);
    return frame;
  }

  RtpWriter rtp;
};

}  // namespace

// Starts with the frame after the one in progress: at 15 fps and now = 1000 that is 1000 * 15 /
// 1000 + 1 = 16, due from 1066 ms. The stream keeps a reference to the Source, which must outlive
// it.
Stream::Stream(Source& source, Medium medium, Rate rate, int64_t now)
    : source(source), rate(rate), index(now * rate.frames / rate.milliseconds + 1), medium(medium) {
  if (medium == Medium::Video) ++source.counters.streamsOpened;
  if (source.record) {
    // Adding to the end of a deque leaves its elements where they are, so this pointer holds while
    // further streams open.
    sent = &(medium == Medium::Video ? source.sentVideo : source.sentAudio).emplace_back();
  }
}

bool Stream::IsDue(int64_t now) const {
  // Cameras send at different moments of a frame's 33 ms.
  return Time() + source.number * 4 % 33 <= now;
}

void Stream::Send(int64_t now, std::string& out) {
  // A late call sends all the frames that came due in between. Write() reads the index, so it
  // moves only afterwards.
  for (; IsDue(now); ++index) {
    SentFrame frame = Write(out);
    if (medium == Medium::Video) ++source.counters.framesSent;
    if (sent) sent->push_back(std::move(frame));
  }
}

// The clip rewinds only if a frame is really left out, so calling this with nothing due does not
// disturb the stream. Audio finds its place by index and needs no rewind.
uint64_t Stream::Skip(int64_t now) {
  const int64_t first = index;
  for (; IsDue(now); ++index) position = 0;
  return medium == Medium::Video ? index - first : 0;
}

void Stream::Misbehave(int64_t now, std::string*) { Skip(now); }

const Picture& Stream::NextPicture(const Clip& clip) {
  // A stream starts at the top of the clip and then cuts over to where the camera's own loop is, at
  // one of its key frames. So cameras that were opened together do not send key frames together.
  const size_t live = (index + source.number) % clip.size();
  // From the third picture on, a key frame at the live place pulls the stream there. Both then
  // advance by one per frame, so later cuts change nothing until Skip() rewinds. The clip must not
  // be empty.
  if (clip[live].key && position > 1) position = live;
  const Picture& picture = clip[position];
  position = (position + 1) % clip.size();
  return picture;
}

// Frames join without a gap: in a clip of 1000 samples with a count of 240, index 4 takes 40
// samples from 960 and 200 from the top, and index 5 starts at 200. A clip shorter than the count
// is repeated, but it must not be empty.
std::string Stream::Samples(int count) const {
  const std::string& clip = *source.audio;
  const size_t size = count;
  std::string samples = clip.substr(index * count % clip.size(), size);
  while (samples.size() < size) samples.append(clip, 0, size - samples.size());
  return samples;
}

std::unique_ptr<Stream> OpenJpegStream(Source& source, int fps, int64_t now, std::string& out) {
  out +=
      "HTTP/1.1 200 OK\r\nContent-Type: multipart/x-mixed-replace; boundary=myboundary\r\n\r\n"
      "--myboundary\r\n";
  return std::make_unique<JpegStream>(source, fps, now);
}

std::unique_ptr<Stream> OpenHttpAudioStream(Source& source, int64_t now, std::string& out) {
  constexpr size_t kHeaderSize = 46;
  constexpr size_t kDataIdOffset = 2;
  constexpr size_t kDataFormatOffset = 14;
  std::string header(kHeaderSize, '\0');
  Put(header, kDataIdOffset, {0, 2});
  Put(header, kDataFormatOffset, {0, 6});
  out += "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n\r\n" + header;
  return std::make_unique<HttpAudioStream>(source, now);
}

std::unique_ptr<Stream> OpenH264Stream(Source& source, int fps, int channel, int64_t now) {
  return std::make_unique<H264Stream>(source, fps, channel, now);
}

std::unique_ptr<Stream> OpenRtpAudioStream(Source& source, int channel, int64_t now) {
  return std::make_unique<RtpAudioStream>(source, channel, now);
}

}  // namespace movra::sim
