/*
 * Converts brightness, contrast and the privacy window between the host's scales and the camera's.
 * The brightness and contrast setters store the adjusted value in the input at once and report a
 * change. The privacy window is instead taken from the camera's reply to the query that follows a
 * write. Its rectangle is rescaled on the way out and back, which needs the host's largest picture
 * size to be known.
 */
#include <algorithm>

#include "camera/device.h"
#include "platform/saturate.h"

namespace movra {
namespace {

constexpr const char* kPictureFile = "camera_quality";
// Stands for a value that could not be read; it lies outside the 1 to 100 of a real brightness.
constexpr int kNoValue = -1;

// The camera's contrast is one of four gamma curves.
constexpr struct {
  // The rows must run from high to low, since SetContrast() takes the first that the value
  // reaches. 60 misses 75 but reaches 50, so it sends gamma_sw 0 and is stored as 70. INT_MIN lets
  // the last row match whatever is left.
  int from;      // the lowest host value that selects it
  int code;      // gamma_sw
  // Each lies within its own row's range, so setting a reported value again selects the same
  // curve.
  int contrast;  // the host value that it is reported as
} kGammas[] = {{75, 3, 100}, {50, 0, 70}, {25, 2, 35}, {INT_MIN, 1, 1}};

int ClampBrightness(int value) { return std::clamp(value, 1, 100); }

// The camera places its privacy mask on the full sensor, whatever size it sends.
PictureSize MaskSpace(const MovraInput& input) {
  return input.aspect == 0 ? PictureSize{1920, 1080} : PictureSize{2288, 1712};
}

// The host places it on the largest size on offer; empty until that is known.
std::optional<PictureSize> HostSpace(const MovraInput& input) {
  const Resolution largest = input.GetLargestResolution();
  // Rescale() divides by this size, so a zero must not get through.
  if (largest.width == 0 || largest.height == 0) return std::nullopt;
  return PictureSize{largest.width, largest.height};
}

// The products are formed in 64 bits, so they cannot overflow before the division, which drops
// fractions. From a width of 1280 to 1920, 101 becomes 151; on the way back it becomes 100.
Rect Rescale(const Rect& rect, PictureSize from, PictureSize to) {
  const auto across = [&](int64_t x) { return SaturateToInt(x * to.width / from.width); };
  const auto down = [&](int64_t y) { return SaturateToInt(y * to.height / from.height); };
  return {down(rect.top), across(rect.left), across(rect.width), down(rect.height)};
}

}  // namespace

SettingResult MovraDevice::SetBrightness(BaseInput& input, int value) {
  if (Family() == Unknown) return {};
  input.brightness.host.value = ClampBrightness(value);
  QueueSetting(kPictureFile, {{Traits().brightnessKey, input.brightness.host.value}});
  return {.changed = true};
}

SettingResult MovraDevice::SetContrast(BaseInput& input, int value) {
  if (Family() == Unknown) return {};
  const auto* gamma = std::ranges::find_if(kGammas, [&](const auto& g) { return value >= g.from; });
  input.contrast.host.value = gamma->contrast;
  QueueSetting(kPictureFile, {{"gamma_sw", gamma->code}});
  return {.changed = true};
}

bool MovraDevice::ParseGamma(MovraInput& input, const MovraResponseMap& reply) {
  int code = kNoValue;
  if (GetMapValueInt(code, reply, "gamma_sw")) {
    const auto* gamma =
        std::ranges::find_if(kGammas, [&](const auto& g) { return g.code == code; });
    // A code outside the table gives 0 and a missing one -1. Neither makes the reply a failure.
    input.contrast.host.value = gamma == std::end(kGammas) ? 0 : gamma->contrast;
  } else {
    Log(LogError, "could not get gamma value info");
    input.contrast.host.value = code;
  }
  return true;
}

bool MovraDevice::ParseIris(MovraInput& input, const MovraResponseMap& reply) {
  int level = kNoValue;
  // Only an iris_sw that is present and 0 means automatic, and the brightness is then kNoValue. If
  // it is missing, iris_level and then manu_level are still tried.
  if (int manual = 0; GetMapValueInt(manual, reply, "iris_sw") && manual == 0) {
    Log(LogInfo,
        "Iris setting is set to Auto in the Camera - No manual brightness adjustment available");
  } else if (GetMapValueInt(level, reply, "iris_level") ||
             GetMapValueInt(level, reply, "manu_level")) {
    level = ClampBrightness(level);
  } else {
    Log(LogError, "could not get brightness value info");
  }
  input.brightness.host.value = level;
  return true;
}

SettingResult MovraDevice::SetPrivacyWindow(BaseInput& input, const Rect& rect) {
  if (!input.privacyWindow) return {};
  const auto hostSpace = HostSpace(AsMovra(input));
  if (!hostSpace) {
    Log(LogError, "could not calculate privacy window coordinates");
    return {};
  }
  const Rect mask = Rescale(rect, *hostSpace, MaskSpace(AsMovra(input)));
  URL url = MakeCgiUrl("p_mask");
  if (input.ptzSupported) url.AddParam("mask_num", 0);
  // A rectangle with neither width nor height switches the mask off.
  url.AddParam("mask_set_sw0", mask.width != 0 || mask.height != 0);
  url.AddParam("mask_stpos_x0", mask.left);
  url.AddParam("mask_stpos_y0", mask.top);
  url.AddParam("mask_width0", mask.width);
  url.AddParam("mask_height0", mask.height);
  Queue(Kind::SetPrivacyMask, std::move(url), HTTPMethod::Post);
  QueryCodecStream();
  QueryPrivacyMask();
  return {};
}

bool MovraDevice::ParsePrivacyMask(MovraInput& input, const MovraResponseMap& reply) {
  if (!input.privacyWindow) return false;
  int on = 0;
  Rect mask;
  if (!GetMapValuesInt(reply, {{"mask_set_sw0", &on},
                               {"mask_stpos_x0", &mask.left},
                               {"mask_stpos_y0", &mask.top},
                               {"mask_width0", &mask.width},
                               {"mask_height0", &mask.height}})) {
    return Refuse(LogError, "could not get privacy mask settings");
  }
  const auto hostSpace = HostSpace(input);
  if (!hostSpace) {
    // Without the host's size the mask cannot be placed, so an empty window is set and the reply
    // still counts as read.
    input.privacyWindow->Set({});
  } else if (input.ptzSupported) {
    // The mask has no fixed place in a picture that moves. A top of 1 says only that there is one.
    input.privacyWindow->Set({.top = mask.width != 0 || mask.height != 0});
  } else {
    input.privacyWindow->Set(Rescale(mask, MaskSpace(input), *hostSpace));
  }
  return true;
}

}  // namespace movra
