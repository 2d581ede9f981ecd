#pragma once

#include <string_view>

namespace movra {

// Models of one family share their CGI files, key names and value codes.
enum MovraFamily { Unknown, Family1, Family2, Family3, Family4, Family5 };

// Exact, in letter case too. A "P" at the end marks the PAL variant of a model.
MovraFamily GetMovraFamily(std::string_view modelName);

// How the families differ, apart from their video settings (video_tables.h) and the layout of their
// per-frame data (frame_events.h).
struct FamilyTraits {
  int relayOutputs;
  const char* alarmInFile;
  const char* alarmOutFile;
  bool polarityEnablesInput;  // an alarm input has to be switched on with its polarity
  const char* brightnessKey;
  bool hasMotion;
  bool hasNetworkFile;  // the RTSP port is in "net", not in "codec_stream"
  bool namesJpegStream;
  bool needsClockBeforePTZ;
  int reconnectDelay;  // seconds that the camera needs after a stream setting has changed
};

const FamilyTraits& TraitsOf(MovraFamily family);

}  // namespace movra
