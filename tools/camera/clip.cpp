/*
 * Reads clip files into memory and cuts them into pictures that cameras can share. Each public
 * loader picks the file and hands a parser to Load(), which returns a copy still in use or reads
 * and parses the file. A parser reports unusable data by returning an empty result, which Load()
 * turns into an exception.
 */
#include "tools/camera/clip.h"

#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>

namespace movra::sim {
namespace {

constexpr size_t kNone = std::string_view::npos;

enum NalType { kSlice = 1, kIdrSlice = 5, kSps = 7, kPps = 8 };

// Units other than slices and parameter sets are left out: a client takes an SEI unit for the
// frame's camera data.
Clip ParseH264(std::string_view data) {
  constexpr std::string_view kShortStartCode = kStartCode.substr(1);
  Clip clip;
  std::string sps, pps;
  for (size_t at = data.find(kShortStartCode); at != kNone;) {
    const size_t begin = at + kShortStartCode.size();
    at = data.find(kShortStartCode, begin);
    // After the last start code, at is npos, and substr() cuts the huge length down to the rest of
    // the data.
    std::string unit(data.substr(begin, at - begin));
    // Removes the first zero of a four-byte start code that follows, and any padding. A NAL unit
    // itself never ends in a zero byte.
    unit.erase(unit.find_last_not_of('\0') + 1);
    if (unit.size() < 2) continue;
    const int type = unit[0] & 0x1F;
    if (type == kSps) sps = unit;
    if (type == kPps) pps = unit;
    if (type != kSlice && type != kIdrSlice) continue;
    // H.264 7.3.3: the first bit is set when the slice starts at macroblock 0.
    if (!(unit[1] & 0x80)) return {};
    // Each IDR slice takes the latest parameter sets along. Slices ahead of the first complete key
    // picture are dropped, because a clip must start with one.
    if (type == kIdrSlice && !sps.empty() && !pps.empty()) {
      clip.push_back({{sps, pps, unit}});
    } else if (!clip.empty()) {
      clip.push_back({{unit}, false});
    }
  }
  return clip;
}

Clip ParseJpeg(std::string_view data) {
  if (!data.starts_with("\xFF\xD8") || !data.ends_with("\xFF\xD9")) return {};
  Clip clip;
  while (!data.empty()) {
    const size_t joint = data.find("\xFF\xD9\xFF\xD8");
    // Cuts behind the footer: with a first image of 100 bytes, joint is 98 and size 100.
    const size_t size = joint == kNone ? data.size() : joint + 2;
    clip.push_back({{std::string(data.substr(0, size))}});
    data.remove_prefix(size);
  }
  return clip;
}

std::string ParseAudio(std::string_view data) { return std::string(data); }

template <auto kParse>
auto Load(const std::string& path, const char* expected) {
  using Content = decltype(kParse({}));
  // Each parser has its own mutex and map. The lock is held while loading, so cameras created at
  // once do not read the same file twice.
  static std::mutex mutex;
  static std::map<std::string, std::weak_ptr<const Content>> loaded;
  const std::lock_guard lock(mutex);
  std::shared_ptr<const Content> content = loaded[path].lock();
  if (content) return content;

  std::ostringstream bytes;
  // Inserting no characters also sets the fail bit, so an empty file ends here just like a missing
  // one.
  if (!(bytes << std::ifstream(path, std::ios::binary).rdbuf())) {
    throw std::runtime_error("cannot read a clip from " + path);
  }
  content = std::make_shared<const Content>(kParse(bytes.str()));
  if (content->empty()) throw std::runtime_error(path + " is not " + expected);
  loaded[path] = content;
  return content;
}

}  // namespace

std::shared_ptr<const Clip> LoadH264Clip(const std::string& path) {
  return Load<ParseH264>(path.empty() ? H264_CLIP : path, "raw H.264 with one slice per picture");
}

std::shared_ptr<const Clip> LoadJpegClip(const std::string& path) {
  return Load<ParseJpeg>(path.empty() ? JPEG_CLIP : path, "a series of JPEG images");
}

std::shared_ptr<const std::string> LoadAudioClip(const std::string& path) {
  return Load<ParseAudio>(path.empty() ? AUDIO_CLIP : path, "A-law audio");
}

}  // namespace movra::sim
