#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <csignal>

#include "rtsp/input_fixture.h"
#include "rtsp/interop/decoding.h"
#include "support/temp_directory.h"

namespace movra::test {
namespace {

using testing::IsEmpty;

// GStreamer's RTSP server in a child process, which ends with this object or with this process.
class GStreamerServer {
 public:
  explicit GStreamerServer(const std::string& pipeline) {
    const std::string first = std::to_string(udp.first);
    const std::string last = std::to_string(udp.first + kUdpPorts - 1);
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return;
    const Descriptor output(ends[0]);
    Descriptor childOutput(ends[1]);
    const pid_t parent = getpid();
    if ((child = fork()) == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent) _exit(1);
      dup2(childOutput.Get(), STDOUT_FILENO);
      // GStreamer would keep its list of plug-ins in the home directory.
      setenv("GST_REGISTRY", MOVRA_CLIP_DIR "/registry.bin", 1);
      execl(MOVRA_GSTREAMER_SERVER, MOVRA_GSTREAMER_SERVER, pipeline.c_str(), first.c_str(),
            last.c_str(), nullptr);
      _exit(1);
    }
    childOutput.Close();
    char line[16] = "";
    if (read(output.Get(), line, sizeof line - 1) > 0) port = std::atoi(line);
  }

  ~GStreamerServer() {
    if (child <= 0) return;
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
  }

  uint16_t port = 0;  // 0 if it did not start

 private:
  static constexpr int kUdpPorts = 4;  // for two tracks

  ReservedPorts udp{kUdpPorts};
  pid_t child = -1;
};

// How ffmpeg reads what was received: frame by frame as a host does, or as one stream where the
// server may have put several pictures into one frame.
struct Reading {
  const char* input;
  bool picturePerFrame;
};
constexpr Reading kH264Frames{kH264FrameFiles, true};
constexpr Reading kJPEGFrames{"-f image2 -c:v mjpeg -i frame%d", true};
constexpr Reading kMPEG4Stream{"-f m4v -i stream", false};

struct Stream {
  const char* name;
  const char* clip;
  const char* payloader;
  Reading reading;
  CodecId codec;
  bool tcp = true;
  bool audio = false;
};

void PrintTo(const Stream& stream, std::ostream* out) { *out << stream.name; }

const Stream kStreams[] = {
    {"H264AndALawInterleaved", "h264", "rtph264pay", kH264Frames, CodecH264, true, true},
    {"H264AndALawOverUdp", "h264", "rtph264pay", kH264Frames, CodecH264, false, true},
    {"FiveSlicesToAPicture", "h264_slices", "rtph264pay", kH264Frames, CodecH264},
    {"CroppedHighProfile1080p", "h264_high", "rtph264pay", kH264Frames, CodecH264},
    // Each key frame whole in one aggregation packet, its parameter sets too.
    {"SmallKeyFramesAggregated", "h264_small",
     "rtph264pay aggregate-mode=zero-latency config-interval=-1", kH264Frames, CodecH264},
    {"SmallPicturesAggregatedWhole", "h264_small",
     "rtph264pay aggregate-mode=max-stap mtu=9000 config-interval=-1", kH264Frames, CodecH264},
    // The parameter sets once more in front of every slice of a key picture.
    {"SetsBetweenSlicesEachAggregated", "h264_slices",
     "rtph264pay aggregate-mode=zero-latency config-interval=-1", kH264Frames, CodecH264},
    {"SetsBetweenSlicesAggregatedTogether", "h264_slices",
     "rtph264pay aggregate-mode=max-stap mtu=9000 config-interval=-1", kH264Frames, CodecH264},
    {"JPEG", "jpeg", "rtpjpegpay", kJPEGFrames, CodecJPEG},
    {"MPEG4", "mpeg4", "rtpmp4vpay", kMPEG4Stream, CodecMPEG4},
};

class GStreamer : public InputFixture, public testing::WithParamInterface<Stream> {
 protected:
  static constexpr size_t kLeastFrames = 20;
  static constexpr size_t kLeastSamples = 8000;

  std::string Pipeline() const {
    std::string text = "( filesrc location=\"" + clip + "\" ! qtdemux name=clip clip.video_0 ! " +
                       "queue ! " + GetParam().payloader + " name=pay0 ";
    if (GetParam().audio) text += "clip.audio_0 ! queue ! rtppcmapay name=pay1 ";
    return text + ")";
  }

  std::string Samples() const {
    std::string samples;
    for (const Frame& frame : input->audioFrames) samples += frame.data;
    return samples;
  }

  // The frames before the last key frame: only there is no picture still to come out of order.
  std::span<const Frame> WholeGroups() const {
    std::span<const Frame> frames = input->videoFrames;
    while (!frames.empty() && frames.back().info.frameType != FrameI) {
      frames = frames.first(frames.size() - 1);
    }
    return frames.empty() ? frames : frames.first(frames.size() - 1);
  }

  bool HasEnough() const {
    return WholeGroups().size() >= kLeastFrames &&
           (!GetParam().audio || Samples().size() >= kLeastSamples);
  }

  const TempDirectory directory;
  const std::string clip = std::string(MOVRA_CLIP_DIR "/") + GetParam().clip + ".mov";
};

TEST_P(GStreamer, ServesAClipThatArrivesUnchanged) {
  const GStreamerServer server(Pipeline());
  ASSERT_NE(server.port, 0);
  input = std::make_unique<KeepingInput>(device, server.port);
  input->wanted.useTCP = GetParam().tcp;
  const pt::datetime start = pt::now();
  input->Open();
  ASSERT_TRUE(PumpUntil(*input, [&] { return !input->IsConnected() || HasEnough(); }) &&
              HasEnough())
      << testing::PrintToString(host.Logs());
  EXPECT_EQ(GetRTPPortPool().IsEmpty(), GetParam().tcp);
  EXPECT_THAT(host.Logs(LogWarning), IsEmpty());
  EXPECT_THAT(host.Logs(LogError), IsEmpty());
  input->Close();
  const pt::datetime end = pt::now();

  const std::string size = OutputOf("'" MOVRA_FFPROBE
                                    "' -loglevel error -select_streams v "
                                    "-show_entries stream=width,height -of csv=p=0 '" +
                                    clip + "'");
  for (const Frame& frame : WholeGroups()) {
    ASSERT_EQ(frame.info.codec, GetParam().codec);
    if (frame.info.codec == CodecH264) {
      ASSERT_EQ(frame.info.frameType, TypeOfSlices(frame.data));
    }
    ASSERT_EQ(std::to_string(frame.info.width) + "," + std::to_string(frame.info.height) + "\n",
              size);
    // The server runs on this machine's clock.
    ASSERT_GT(frame.info.captureTime, start - 2000);
    ASSERT_LT(frame.info.captureTime, end + 2000);
  }

  // The stream begins at whichever key frame follows the first sender report.
  WriteFrames(WholeGroups());
  const std::string pictures = PictureSums(GetParam().reading.input);
  if (GetParam().reading.picturePerFrame) {
    EXPECT_EQ(SplitLines(pictures).size(), WholeGroups().size());
  } else {
    EXPECT_GE(SplitLines(pictures).size(), WholeGroups().size());
  }
  EXPECT_THAT(PictureSums("-i '" + clip + "'"), testing::HasSubstr(pictures));
  if (GetParam().codec == CodecH264) {
    EXPECT_EQ(PictureSums(kH264Stream), pictures);
  }

  if (GetParam().audio) {
    EXPECT_EQ(input->audioFrames[0].info.codec, CodecG711A);
    EXPECT_NE(Ffmpeg("-i '" + clip + "'", "-vn -c:a copy -f alaw").find(Samples()), kNotFound);
  }
}

INSTANTIATE_TEST_SUITE_P(Interop, GStreamer, testing::ValuesIn(kStreams),
                         testing::PrintToStringParamName());

}  // namespace
}  // namespace movra::test
