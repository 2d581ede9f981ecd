#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace movra::sim {

inline constexpr std::string_view kStartCode{"\0\0\0\1", 4};

struct Picture {
  std::vector<std::string> units;  // One JPEG image, or NAL units without start codes.
  bool key = true;
};

// Never empty, and starts with a key picture. An H.264 key picture is SPS, PPS and IDR slice.
using Clip = std::vector<Picture>;

// An empty path names the built-in clip. Cameras that play the same file share one copy. A file
// that cannot be used throws std::runtime_error.
std::shared_ptr<const Clip> LoadH264Clip(const std::string& path);
std::shared_ptr<const Clip> LoadJpegClip(const std::string& path);
std::shared_ptr<const std::string> LoadAudioClip(const std::string& path);

}  // namespace movra::sim
