/*
 * Holds a camera's settings as one map from key to entry, where the entry names the CGI file it
 * appears in. The constructor fills the map with what the family has, then applies the caller's
 * overrides. A client reads a file through Status and changes it through Write, which checks file,
 * permission and range. Some written names are not keys: they pass through WriteSingleStream or
 * WriteSize, which translate codes into stored values. Set skips those checks and is for trusted
 * callers inside the program.
 */
#include "tools/camera/settings.h"

#include <algorithm>
#include <stdexcept>

namespace movra::sim {
namespace {

using std::to_string;

const std::string kModelFile = "cam_set";
// Write compares against this name to find the writes that need translating.
const std::string kVideoFile = "codec_stream";

struct Model {
  const char* name;
  CameraType type;
};

// Indexed by family - 1, so the order matters: family 3 is the Ptz row.
constexpr Model kModels[] = {{"KTB-RQ1150", CameraType::Fixed},
                             {"KTB-RQ1130", CameraType::Fixed},
                             {"KTB-RQ1760", CameraType::Ptz},
                             {"KTB-RQ1560", CameraType::ZoomOnly},
                             {"KTB-RQ1500", CameraType::ZoomOnly}};

// Frame-rate codes of families 1 to 4.
constexpr int kSlowestJpegCode = 3;
constexpr int kFastestJpegCode = 8;
// Also the last index of the rate tables in H264Rate, so raising it needs longer tables.
constexpr int kFastestH264Code = 3;

constexpr int kBestQuality = 4;
constexpr int kMaxSensitivity = 8;
// The sensor size bounds the privacy mask and equals the largest JPEG size below.
constexpr int kSensorWidth = 2288;
constexpr int kSensorHeight = 1712;

struct Size {
  int width;
  int height;
};

// In the order of their codes.
std::vector<Size> Sizes(int family, Codec codec, int aspect, bool pal) {
  // Aspect 0 selects the wide sizes. The position of a size is the code a client writes, so
  // inserting one renumbers those after it. No branch returns an empty list, which WriteSize
  // relies on.
  const bool wide = aspect == 0;
  if (codec == Codec::Jpeg) {
    std::vector<Size> sizes = {{320, 240},  {640, 480},   {800, 600},  {1024, 768},
                               {1280, 960}, {1600, 1200}, {2288, 1712}};
    if (wide) sizes = {{640, 360}, {1024, 576}, {1280, 720}, {1920, 1080}};
    // Family 5 stops at 1280x720 when wide and at 1024x768 for aspect 1, but has the full list for
    // aspect 2.
    if (family == 5 && aspect != 2) sizes.resize(wide ? 3 : 4);
    return sizes;
  }
  if (family != 5) {
    if (wide) return {{320, 180}, {640, 360}, {1280, 720}, {1920, 1080}};
    return {{320, 240}, {640, 480}, {1024, 768}, {1280, 960}, {1600, 1200}};
  }
  if (wide) return {{320, 180}, {640, 360}, {960, 540}, {1280, 720}};
  // The one place where the TV format changes the sizes: family 5, H.264, aspect 1.
  if (aspect == 1 && pal) return {{360, 288}, {720, 576}, {1080, 864}};
  if (aspect == 1) return {{360, 240}, {720, 480}, {1080, 720}};
  return {{320, 180}, {640, 360}, {960, 540}, {1280, 720}, {1920, 1080}};
}

// A template so that Get can pass the const map and Set the mutable one; the result is const to
// match.
template <class Map>
auto& Find(Map& entries, const std::string& key) {
  const auto found = entries.find(key);
  if (found == entries.end()) throw std::invalid_argument("the camera has no setting " + key);
  return found->second;
}

}  // namespace

Settings::Settings(const CameraOptions& options, uint16_t rtspPort) : family(options.family) {
  // Must come before AddModel, which indexes kModels by the family.
  if (family < 1 || family > 5) throw std::invalid_argument("the family must be 1 to 5");
  AddModel(options);
  AddVideo(options, rtspPort);
  AddPicture();
  AddMotion();
  AddAlarmsAndClock();
  // Comes last so that it overrides the defaults. An unknown key throws, and the values are not
  // clamped.
  for (const auto& [key, value] : options.settings) Set(key, value);
}

// The entry is not writable, so Write ignores it, though Set can still change it. A key belongs to
// one file: adding it again replaces the entry.
void Settings::AddFixed(const std::string& file, const std::string& key, const std::string& value) {
  entries[key] = {file, value};
}

// Leaves min and max equal, which tells Write to store the text as it comes.
void Settings::AddText(const std::string& file, const std::string& key, const std::string& value) {
  entries[key] = {file, value, true};
}

// `min` and `max` must differ, or Write would take the entry for a text. The starting value is not
// clamped.
void Settings::AddNumber(const std::string& file, const std::string& key, int value, int min,
                         int max) {
  entries[key] = {file, to_string(value), true, min, max};
}

void Settings::AddModel(const CameraOptions& options) {
  const Model& model = kModels[family - 1];
  const Parameters values = {
      {"model", to_string(static_cast<int>(options.type.value_or(model.type)))},
      {"model_name", std::string(model.name) + (options.pal ? "P" : "")},
      {"model_audio", options.audio ? "1" : "0"},
      {"model_codec", "1"},
      {"model_zoom", "3"},
      {"audio_hz", "0"},
      {"audio_codec", "6"},
      {"tv_format", options.pal ? "1" : "0"},
      {"jpeg_footer_size", family == 5 ? "32" : "48"},
      {"CAM MAIN Ver", "1.10 (A)"},
      {"CAM SUB  Ver", "2.03 (B)"},
      {"NET MAIN Ver", "3.00 (C)"},
      {"NET SUB  Ver", "4.01"}};
  for (const auto& [key, value] : values) AddFixed(kModelFile, key, value);
  int number = 0;
  // Stored as six keys, mac1 to mac6.
  for (const char* octet : {"02", "00", "00", "1a", "2b", "3c"}) {
    AddFixed(kModelFile, "mac" + to_string(++number), octet);
  }
}

void Settings::AddVideo(const CameraOptions& options, uint16_t rtspPort) {
  AddFixed(family == 5 ? kVideoFile : "net", "rtsp_port", to_string(rtspPort));
  AddFixed(kVideoFile, "aspect_ratio", "0");
  AddFixed(kVideoFile, "h264_width", "640");
  AddFixed(kVideoFile, "h264_height", "360");
  AddNumber(kVideoFile, "audio_sw", options.audio, 0, 1);
  // These keys are fixed because clients write them under shorter names: "codec" ends up in
  // stream1_codec through WriteSingleStream.
  if (SingleStream()) {
    const bool h264 = options.codec == Codec::H264;
    AddFixed(kVideoFile, "stream1_codec", h264 ? "1" : "0");
    AddFixed(kVideoFile, "stream1_resol", "0");
    AddFixed(kVideoFile, "stream1_frame_rate",
             to_string(h264 ? kFastestH264Code : kFastestJpegCode));
    AddFixed(kVideoFile, "stream1_picture_quality", "2");
    // One-stream families therefore have no jpeg_width or jpeg_quality, and Get throws for them.
    return;
  }
  AddFixed(kVideoFile, "jpeg_width", "640");
  AddFixed(kVideoFile, "jpeg_height", "360");
  AddNumber(kVideoFile, "jpeg_quality", 2, 0, kBestQuality);
  AddNumber(kVideoFile, "h264_quality", 2, 0, kBestQuality);
  if (family == 2) {
    AddNumber(kVideoFile, "jframe_rate_admin", kFastestJpegCode, kSlowestJpegCode,
              kFastestJpegCode);
    AddNumber(kVideoFile, "h264_frame_rate", kFastestH264Code, 2, kFastestH264Code);
  } else {
    // Family 5 numbers its rates differently, so its ranges do not use the constants above.
    AddNumber(kVideoFile, "jframe_rate_admin", options.pal ? 11 : 12, 4, 12);
    AddNumber(kVideoFile, "h264_frame_rate", 2, 1, 2);
    // RtspOn reads this key for family 5 alone; 0 turns RTSP off.
    AddNumber(kVideoFile, "rtsp_rtp", 2, 0, 2);
  }
}

void Settings::AddPicture() {
  AddNumber("camera_quality", "gamma_sw", 0, 0, 3);
  AddNumber("camera_quality", "iris_sw", 1, 0, 1);
  AddNumber("camera_quality", family == 5 ? "manu_level" : "iris_level", 50, 1, 100);
  AddNumber("p_mask", "mask_set_sw0", 0, 0, 1);
  AddNumber("p_mask", "mask_stpos_x0", 0, 0, kSensorWidth);
  AddNumber("p_mask", "mask_stpos_y0", 0, 0, kSensorHeight);
  AddNumber("p_mask", "mask_width0", 0, 0, kSensorWidth);
  AddNumber("p_mask", "mask_height0", 0, 0, kSensorHeight);
}

void Settings::AddMotion() {
  // Family 3 has no motion settings beyond this switch, which clients cannot change.
  if (family == 3) return AddFixed("motion", "motion_sw", "0");
  AddNumber("motion", "motion_sw", 1, 0, 3);
  AddNumber("motion", "m_mask_sensitivity", 4, 0, kMaxSensitivity);
  AddText("motion", "m_mask_area_data", std::string(64, 'F'));
  std::string areas;
  // Five windows in both cases, but family 5 numbers them with gaps, so m_detect_sw6 exists there
  // and m_detect_sw3 does not.
  for (const int window : family == 5 ? std::vector{1, 2, 6, 7, 11} : std::vector{1, 2, 3, 4, 5}) {
    AddNumber("motion", "m_detect_sw" + to_string(window), 0, 0, 1);
    AddNumber("motion", "m_detect_sensitivity" + to_string(window), 4, 0, kMaxSensitivity);
    // Four values per window, so the finished text has 20 of them, each followed by a comma.
    areas += "-1,-1,-1,-1,";
  }
  AddText("motion", "m_detect_area_data", areas);
}

void Settings::AddAlarmsAndClock() {
  // Family 5 splits inputs and outputs into two files; the others keep both in alarm_set.
  const std::string inputs = family == 5 ? "alarm_in" : "alarm_set";
  for (const std::string suffix : {"1", "2"}) {
    AddNumber(inputs, "alarm_in" + suffix, 0, 0, 1);
    AddNumber(inputs, "alarm_in_polarity" + suffix, 0, 0, 1);
  }
  const std::string outputs = family == 5 ? "alarm_out" : "alarm_set";
  // The first output has no number in its keys, giving alarm_out_sw and then alarm_out_sw2. Family
  // 5 leaves the loop after the first.
  for (const std::string suffix : {"", "2"}) {
    AddNumber(outputs, "alarm_out_sw" + suffix, 0, 0, 2);
    AddNumber(outputs, "alarm_out_time" + suffix, 0, 0, 11);
    AddNumber(outputs, "alarm_out_polarity" + suffix, 0, 0, 1);
    if (family == 5) break;
  }
  for (const char* key : {"timezone", "clock_adjust", "sync_hour", "sync_min", "summer_time"}) {
    AddText("clock_set", key, "0");
  }
  AddText("clock_set", "ntp_svr_name", "");
}

// There is no separate list of files: one exists when an entry names it, even if that entry is
// hidden.
bool Settings::HasFile(const std::string& file) const {
  return std::any_of(entries.begin(), entries.end(),
                     [&](const auto& entry) { return entry.second.file == file; });
}

std::string Settings::Status(const std::string& file) const {
  std::string text = "200 OK\r\n[" + file + "]\r\n";
  // Lines come in the key order of the map, such as tv_format:"0". An unknown file gives just the
  // heading and the end line, so HasFile is the way to tell.
  for (const auto& [key, entry] : entries) {
    if (entry.file == file && !entry.hidden) text += key + ":\"" + entry.value + "\"\r\n";
  }
  return text + "end\r\n";
}

void Settings::Write(const std::string& file, const std::string& name, const std::string& value) {
  // Names translated here, such as "resol" or "jpeg_resol", are not keys, so the lookup below
  // finds nothing and returns.
  if (file == kVideoFile) {
    if (SingleStream()) {
      WriteSingleStream(name, ToInt(value));
    } else if (name == "jpeg_resol" || name == "h264_resol") {
      WriteSize(name == "jpeg_resol" ? Codec::Jpeg : Codec::H264, ToInt(value));
    }
  }
  const auto found = entries.find(name);
  if (found == entries.end() || found->second.file != file || !found->second.writable) return;
  Entry& entry = found->second;
  // Text that is not a number counts as 0 before clamping: "abc" written to a range of 1 to 100
  // stores 1.
  entry.value =
      entry.min == entry.max ? value : to_string(std::clamp(ToInt(value), entry.min, entry.max));
}

void Settings::WriteSingleStream(const std::string& name, int value) {
  const bool h264 = Number("stream1_codec") != 0;
  // A nonzero value means H.264. Writing the codec already in use leaves the frame rate alone.
  if (name == "codec" && (value != 0) != h264) {
    // Must precede the nested call, which reads the codec again to pick the range. The code 8
    // passed there stays 8 for JPEG and is clamped to 3 for H.264.
    Set("stream1_codec", h264 ? "0" : "1");
    // The two codecs number their rates differently.
    WriteSingleStream("frame_rate", kFastestJpegCode);
  } else if (name == "frame_rate") {
    Set("stream1_frame_rate",
        to_string(h264 ? std::clamp(value, 0, kFastestH264Code)
                       : std::clamp(value, kSlowestJpegCode, kFastestJpegCode)));
  } else if (name == "picture_quality") {
    Set("stream1_picture_quality", to_string(std::clamp(value, 0, kBestQuality)));
  } else if (name == "resol") {
    WriteSize(h264 ? Codec::H264 : Codec::Jpeg, value);
  }
}

void Settings::WriteSize(Codec codec, int code) {
  const std::vector<Size> sizes = Sizes(family, codec, Number("aspect_ratio"), Pal());
  // A code beyond the list picks its last size: 9 for wide H.264 on family 2 becomes 3, or
  // 1920x1080.
  code = std::clamp(code, 0, static_cast<int>(sizes.size()) - 1);
  // JPEG on a one-stream family is kept as a code; the other cases store the width and height.
  if (codec == Codec::Jpeg && SingleStream()) return Set("stream1_resol", to_string(code));
  const std::string prefix = codec == Codec::Jpeg ? "jpeg" : "h264";
  Set(prefix + "_width", to_string(sizes[code].width));
  Set(prefix + "_height", to_string(sizes[code].height));
}

// The reference points into the map, so its text changes with a later Set or Write of the key.
const std::string& Settings::Get(const std::string& key) const { return Find(entries, key).value; }

// Replaces the value without a range check, keeps the file and range, and shows a hidden key
// again.
void Settings::Set(const std::string& key, const std::string& value) {
  Entry& entry = Find(entries, key);
  entry.value = value;
  entry.hidden = false;
}

// Takes the key out of Status until the next Set; Get still returns its value.
void Settings::Hide(const std::string& key) { Find(entries, key).hidden = true; }

int Settings::H264Rate() const {
  constexpr int kNtscRates[] = {5, 10, 15, 30};
  constexpr int kPalRates[] = {5, 8, 13, 25};
  // On a one-stream family set to JPEG, this is a JPEG code of up to 8, which the clamp below
  // brings to 3.
  const int code = Number(SingleStream() ? "stream1_frame_rate" : "h264_frame_rate");
  // Family 5 has only the two fastest rates, as codes 1 and 2.
  const int index =
      family == 5 ? std::clamp(code, 1, 2) + 1 : std::clamp(code, 0, kFastestH264Code);
  // Code 1 on family 5 is index 2, so 15 frames a second, or 13 for PAL.
  return (Pal() ? kPalRates : kNtscRates)[index];
}

}  // namespace movra::sim
