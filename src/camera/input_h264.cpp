#include "camera/input.h"
#include "media/g711.h"

namespace movra {

void MovraInput::OnVideoFrame(FrameInfo& frame) {
  if (!frame.HasUserData() || frame.codec != CodecH264) return OnFrame(frame, false);

  const MovraFamily family = Family();
  MovraFrameEvents events;
  if (events.ParseH264UserData(frame.userData, family)) {
    const pt::datetime time =
        family == Family2 ? retiming.Next(frame, framerate) : events.captureTime;
    if (pt::isvalid(time)) frame.captureTime = time;
  }
  DeliverWithEvents(frame, events);
}

// The cameras send A-law; anything else is dropped.
void MovraInput::OnAudioFrame(FrameInfo& frame) {
  if (frame.codec != CodecG711A) return;
  ConvertALawToMuLaw(frame.data.data(), frame.data.data(), frame.data.size());
  frame.codec = CodecG711U;
  BaseInput::OnAudioFrame(0, frame);
}

// Invalid until a key frame has given a base.
pt::datetime MovraInput::Retiming::Next(const FrameInfo& frame, int framerate) {
  constexpr int kTicksPerMillisecond = 90;
  constexpr int kGapAfterLastFrame = 16;
  constexpr int kUsualFramerate = 30;

  if (frame.frameType == FrameI) {
    firstRtpTimestamp = frame.rtpTimestamp;
    const pt::datetime now = pt::now();
    const bool ranAhead = lastFrameTime >= now;
    catchUp = ranAhead ? lastFrameTime - now + kGapAfterLastFrame : 0;
    catchUpStep = ranAhead ? catchUp / (framerate > 0 ? framerate : kUsualFramerate) + 1 : 0;
    return timeBase = now + catchUp;
  }
  if (timeBase == 0) return pt::invdatetime;

  const int64_t offset =
      (frame.rtpTimestamp - firstRtpTimestamp) / kTicksPerMillisecond - catchUpStep;
  if (catchUp > 0) catchUp -= catchUpStep;
  if (catchUp <= 0) catchUpStep = 0;
  return lastFrameTime = timeBase + offset;
}

}  // namespace movra
