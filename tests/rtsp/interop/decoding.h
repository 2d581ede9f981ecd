#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "rtsp/wire.h"
#include "support/command.h"
#include "support/temp_directory.h"
#include "text/strings.h"

// ffmpeg as the judge of what was received, in the current directory.
namespace movra::test {

// How much of what ffmpeg says counts against a stream.
enum class Complaints {
  None,     // not a single one, not even a warning
  Allowed,  // of units that the camera itself sent broken, which only the pictures may show
};

// What ffmpeg writes of a file.
inline std::string Ffmpeg(const std::string& input, const std::string& output,
                          Complaints complaints = Complaints::None) {
  const bool strict = complaints == Complaints::None;
  std::string written =
      OutputOf("'" MOVRA_FFMPEG "' -nostdin -loglevel warning " +
               std::string(strict ? "-xerror " : "") + input + " " + output + " - 2>complaints");
  if (strict) {
    EXPECT_EQ(ReadFile("complaints"), "") << input;
  }
  return written;
}

// The MD5 sum of each decoded picture, one to a line. Bare frames have no times, so all get new
// ones.
inline std::string PictureSums(const std::string& input, Complaints complaints = Complaints::None) {
  const std::string table =
      Ffmpeg((complaints == Complaints::None ? "-err_detect explode " : "") + input,
             "-an -vf setpts=N/TB -fps_mode passthrough -f framemd5", complaints);
  std::string sums;
  for (const std::string_view row : SplitLines(table)) {
    if (!row.starts_with('#')) sums.append(row.substr(row.rfind(' ') + 1)).append("\n");
  }
  return sums;
}

// Frame by frame, the decoder takes whatever one frame holds as one picture. Read as one stream,
// its parser begins a new picture wherever the standard does (ITU-T H.264 7.4.1.2.3), so a frame
// with a parameter set behind a slice falls apart into several pictures.
inline constexpr const char* kH264Stream = "-f h264 -i stream";
inline constexpr const char* kH264FrameFiles = "-f image2 -c:v h264 -i frame%d";

// The NAL units of an Annex B byte stream, without their start codes.
inline std::vector<std::string_view> NalUnits(std::string_view stream) {
  constexpr std::string_view kStartCode{"\0\0\1", 3};
  std::vector<std::string_view> units;
  for (size_t start = stream.find(kStartCode); start != kNotFound;) {
    start += kStartCode.size();
    const size_t next = stream.find(kStartCode, start);
    // A unit never ends in a zero byte, and the one in front of a four-byte start code belongs to
    // that (ITU-T H.264 B.1.2).
    size_t end = next == kNotFound ? stream.size() : next;
    while (end > start && stream[end - 1] == '\0') --end;
    units.push_back(stream.substr(start, end - start));
    start = next;
  }
  return units;
}

inline uint8_t NalType(std::string_view unit) {
  return unit.empty() ? 0 : static_cast<uint8_t>(unit[0]) & 0x1F;
}

// What a frame of these units is: I if it holds an IDR slice, P if it holds another.
inline FrameType TypeOfSlices(std::string_view frame) {
  FrameType type = FrameUnknown;
  for (const std::string_view unit : NalUnits(frame)) {
    if (NalType(unit) == 5) return FrameI;
    if (NalType(unit) >= 1 && NalType(unit) <= 4) type = FrameP;
  }
  return type;
}

// Writes each frame to a file "frame<n>", and all of them to "stream".
inline void WriteFrames(std::span<const Frame> frames) {
  std::string stream;
  int number = 0;
  for (const Frame& frame : frames) {
    stream += frame.data;
    WriteFile("frame" + std::to_string(number++), frame.data);
  }
  WriteFile("stream", stream);
}

}  // namespace movra::test
