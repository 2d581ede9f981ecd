#pragma once

#include "camera/family.h"
#include "platform/bytes.h"
#include "platform/datetime.h"

namespace movra {

// What the camera attaches to each video frame.
struct MovraFrameEvents {
  void Clear() { *this = {}; }

  // Both are false, with everything cleared, for an unknown family or data that is too short or not
  // the camera's. The footer counts frames within the second, hence `fps`.
  bool ParseJpegFooter(ByteSpan footer, MovraFamily family, int fps);
  bool ParseH264UserData(ByteSpan data, MovraFamily family);

  bool motion = false;
  bool alarmIn1 = false;
  bool alarmIn2 = false;
  pt::datetime captureTime = pt::invdatetime;  // stays invalid for a date that does not exist

 private:
  void DecodeEventCode(uint8_t code);
  void DecodeEventByte(ByteReader bytes);
  void DecodeEvents(ByteSpan data, size_t codeAt, size_t escapeAt);
  void DecodeEventsFamily5(ByteSpan data, size_t codeAt, size_t escapeAt);
  void DecodeFooterEvents(ByteSpan footer);
  void DecodeFooterEventsFamily5(ByteSpan footer);
  void DecodeH264Events(ByteSpan data);
  void DecodeH264EventsFamily5(ByteSpan data);
  void DecodeFooterTime(ByteReader time, int fps);
  void DecodeH264Time(ByteReader time);
};

// Reads the six bytes with which footers and audio blocks give a time: the year less 1900, month,
// day, hour, minute and second. Invalid for a date that does not exist.
pt::datetime ReadCameraTime(ByteReader& reader);

}  // namespace movra
