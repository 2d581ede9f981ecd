#include "camera/video_tables.h"

#include <algorithm>
#include <cmath>

namespace movra {
namespace {

constexpr PictureSize kJpegWide[] = {{640, 360}, {1024, 576}, {1280, 720}, {1920, 1080}};
constexpr PictureSize kJpegStandard[] = {{320, 240},  {640, 480},   {800, 600},  {1024, 768},
                                         {1280, 960}, {1600, 1200}, {2288, 1712}};
constexpr PictureSize kH264Wide[] = {{320, 180}, {640, 360}, {1280, 720}, {1920, 1080}};
constexpr PictureSize kH264Standard[] = {
    {320, 240}, {640, 480}, {1024, 768}, {1280, 960}, {1600, 1200}};

constexpr PictureSize kFamily5JpegWide[] = {{640, 360}, {1024, 576}, {1280, 720}};
constexpr PictureSize kFamily5JpegStandard[] = {{320, 240}, {640, 480}, {800, 600}, {1024, 768}};
constexpr PictureSize kFamily5H264Wide[] = {{320, 180}, {640, 360}, {960, 540}, {1280, 720}};
constexpr PictureSize kFamily5H264Ntsc[] = {{360, 240}, {720, 480}, {1080, 720}};
constexpr PictureSize kFamily5H264Pal[] = {{360, 288}, {720, 576}, {1080, 864}};
constexpr PictureSize kFamily5H264Only[] = {
    {320, 180}, {640, 360}, {960, 540}, {1280, 720}, {1920, 1080}};

constexpr float kJpegNtsc[] = {1, 3, 5, 10, 15, 30};
constexpr float kJpegPal[] = {1, 2.5, 5, 8, 13, 25};
constexpr float kFamily2JpegPal[] = {1, 3, 5, 8, 13, 25};
constexpr float kFamily5Jpeg[] = {1, 2, 3, 5, 10, 15, 20, 25, 30};
constexpr float kH264Ntsc[] = {5, 10, 15, 30};
constexpr float kH264Pal[] = {5, 8, 13, 25};

std::span<const float> H264Rates(bool ntsc) { return ntsc ? kH264Ntsc : kH264Pal; }

}  // namespace

SizeList SizesFamily134(bool jpeg, int aspect) {
  if (aspect == 0) return jpeg ? kJpegWide : kH264Wide;
  return jpeg ? SizeList(kJpegStandard) : kH264Standard;
}

SizeList SizesFamily2(bool jpeg, int aspect) {
  return aspect == 0 || aspect == 1 ? SizesFamily134(jpeg, aspect) : SizeList();
}

SizeList SizesFamily5(bool jpeg, int aspect, bool ntsc) {
  switch (aspect) {
    case kModeWide:
      return jpeg ? SizeList(kFamily5JpegWide) : kFamily5H264Wide;
    case kModeStandard:
      if (jpeg) return kFamily5JpegStandard;
      return ntsc ? kFamily5H264Ntsc : kFamily5H264Pal;
    case kModeJpegOnly:
      return jpeg ? kJpegStandard : SizeList();
    case kModeH264Only:
      return jpeg ? SizeList() : kFamily5H264Only;
    default:
      return {};
  }
}

bool RateTable::HasCode(int code) const {
  return code >= firstCode && code < firstCode + std::ssize(rates);
}

int RateTable::RateOf(int code) const {
  const int lastCode = firstCode + static_cast<int>(rates.size()) - 1;
  return static_cast<int>(rates[std::clamp(code, firstCode, lastCode) - firstCode]);
}

std::optional<int> RateTable::CodeOf(int rate) const {
  for (int i = 0; i < std::ssize(rates); ++i) {
    if (static_cast<int>(std::ceil(rates[i])) == rate) return firstCode + i;
  }
  return std::nullopt;
}

RateTable RatesFamily134(bool jpeg, bool ntsc) {
  return jpeg ? RateTable{3, ntsc ? kJpegNtsc : kJpegPal} : RateTable{0, H264Rates(ntsc)};
}

RateTable RatesFamily2(bool jpeg, bool ntsc) {
  return jpeg ? RateTable{3, ntsc ? kJpegNtsc : kFamily2JpegPal}
              : RateTable{2, H264Rates(ntsc).last(2)};
}

RateTable RatesFamily5(bool jpeg, bool ntsc) {
  return jpeg ? RateTable{4, kFamily5Jpeg} : RateTable{1, H264Rates(ntsc).last(2)};
}

const CodecKeys& KeysOf(bool jpeg) {
  static constexpr CodecKeys kJpeg{"jpeg_width", "jpeg_height", "jpeg_resol", "jframe_rate_admin",
                                   "jpeg_quality"};
  static constexpr CodecKeys kH264{"h264_width", "h264_height", "h264_resol", "h264_frame_rate",
                                   "h264_quality"};
  return jpeg ? kJpeg : kH264;
}

}  // namespace movra
