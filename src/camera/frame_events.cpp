#include "camera/frame_events.h"

#include <algorithm>

namespace movra {
namespace {

// Where a block of camera data keeps its fields.
struct Layout {
  size_t minSize;
  size_t code;    // the byte that holds the event code
  size_t escape;  // what to read instead if that code is the family's escape
  size_t time;
};

constexpr Layout kFooter{.minSize = 48, .code = 1, .escape = 33, .time = 8};
constexpr Layout kFooterFamily5{.minSize = 32, .code = 1, .escape = 27, .time = 8};
constexpr Layout kUserData{.minSize = 30, .code = 7, .escape = 10, .time = 22};
constexpr Layout kUserDataFamily5{.minSize = 30, .code = 7, .escape = 8, .time = 16};

constexpr uint16_t kUserDataMagic = 0x7101;
constexpr uint8_t kEscapeFamily5 = 6;
constexpr uint8_t kEscape = 7;

uint8_t CodeAt(ByteSpan data, size_t position) {
  return ByteReader(data).Skip(position).U8() >> 4 & 7;
}

}  // namespace

pt::datetime ReadCameraTime(ByteReader& reader) {
  const int year = 1900 + reader.U8(), month = reader.U8(), day = reader.U8();
  const int hour = reader.U8(), minute = reader.U8(), second = reader.U8();
  const pt::datetime date = pt::encodedate(year, month, day);
  return pt::isvalid(date) ? date + pt::encodetime(hour, minute, second, 0) : date;
}

bool MovraFrameEvents::ParseJpegFooter(ByteSpan footer, MovraFamily family, int fps) {
  Clear();
  const Layout& layout = family == Family5 ? kFooterFamily5 : kFooter;
  if (family == Unknown || footer.size() < layout.minSize) return false;
  DecodeFooterTime(ByteReader(footer).Skip(layout.time), fps);
  family == Family5 ? DecodeFooterEventsFamily5(footer) : DecodeFooterEvents(footer);
  return true;
}

bool MovraFrameEvents::ParseH264UserData(ByteSpan data, MovraFamily family) {
  Clear();
  const Layout& layout = family == Family5 ? kUserDataFamily5 : kUserData;
  if (family == Unknown || data.size() < layout.minSize ||
      ByteReader(data).U16() != kUserDataMagic) {
    return false;
  }
  DecodeH264Time(ByteReader(data).Skip(layout.time));
  family == Family5 ? DecodeH264EventsFamily5(data) : DecodeH264Events(data);
  return true;
}

void MovraFrameEvents::DecodeEventCode(uint8_t code) {
  // Not a bit field: 3 and 4 mean the same.
  motion = code == 3 || code == 4 || code == 5;
  alarmIn1 = code == 1 || code == 3 || code == 4;
  alarmIn2 = code == 2 || code == 5;
}

void MovraFrameEvents::DecodeEventByte(ByteReader bytes) {
  const uint8_t alarms = bytes.U8();
  alarmIn1 = alarms & 0x01;
  alarmIn2 = alarms & 0x02;
  motion = bytes.U8() & 0x02;
}

void MovraFrameEvents::DecodeEvents(ByteSpan data, size_t codeAt, size_t escapeAt) {
  const uint8_t code = CodeAt(data, codeAt);
  if (code == kEscape) return DecodeEventByte(ByteReader(data).Skip(escapeAt));
  DecodeEventCode(code);
}

void MovraFrameEvents::DecodeEventsFamily5(ByteSpan data, size_t codeAt, size_t escapeAt) {
  const uint8_t code = CodeAt(data, codeAt);
  DecodeEventCode(code == kEscapeFamily5 ? CodeAt(data, escapeAt) : code);
}

void MovraFrameEvents::DecodeFooterEvents(ByteSpan footer) {
  DecodeEvents(footer, kFooter.code, kFooter.escape);
}

void MovraFrameEvents::DecodeFooterEventsFamily5(ByteSpan footer) {
  DecodeEventsFamily5(footer, kFooterFamily5.code, kFooterFamily5.escape);
}

void MovraFrameEvents::DecodeH264Events(ByteSpan data) {
  DecodeEvents(data, kUserData.code, kUserData.escape);
}

void MovraFrameEvents::DecodeH264EventsFamily5(ByteSpan data) {
  DecodeEventsFamily5(data, kUserDataFamily5.code, kUserDataFamily5.escape);
}

void MovraFrameEvents::DecodeFooterTime(ByteReader time, int fps) {
  captureTime = ReadCameraTime(time);
  const int frameInterval = fps == 0 ? 1 : 1000 / fps;
  if (pt::isvalid(captureTime)) captureTime += time.U8() * frameInterval;
}

// The same six bytes the other way round, then the milliseconds.
void MovraFrameEvents::DecodeH264Time(ByteReader time) {
  uint8_t fields[6] = {};
  std::ranges::reverse_copy(time.Take(sizeof fields), fields);
  ByteReader yearFirst(fields);
  captureTime = ReadCameraTime(yearFirst);
  if (pt::isvalid(captureTime)) captureTime += time.U16();
}

}  // namespace movra
