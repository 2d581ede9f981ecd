#include "camera/rig.h"
#include "support/file_faults.h"

namespace movra::test {
namespace {

constexpr char kFile[] = "MovraPI.xml";

constexpr char kSchedule[] = "<Schedule><Entry FirstHour='8' LastHour='17' Record='1'/></Schedule>";

// The camera's element as the host holds it, from the devices document that it was sent last, but
// without the input's schedule.
std::string HostsCopy(const Rig& rig) {
  XmlDocument document;
  EXPECT_TRUE(document.ParseText(rig.recorder.LastDevicesDocument()));
  auto* input = const_cast<TiXmlElement*>(
      Child(Child(Child(Child(Child(&document, "nDVR"), "Devices"), "Device"), "Video"), "Input"));
  if (!input) return {};
  input->RemoveChild(input->FirstChildElement("Schedule"));
  TiXmlPrinter printer;
  input->Parent()->Parent()->Accept(&printer);
  return printer.Str();
}

void Send(Rig& rig, const std::string& text) {
  XmlDocument document;
  ASSERT_TRUE(document.ParseText(text));
  rig.manager->ApplyConfiguration(document, false);
}

// The frames that reach the host in `span` of real time, while the test clock stands.
size_t FramesIn(Rig& rig, std::chrono::milliseconds span) {
  const size_t before = rig.recorder.Count(standin::kPacketVideo);
  const auto end = std::chrono::steady_clock::now() + span;
  while (std::chrono::steady_clock::now() < end) rig.Run(1);
  return rig.recorder.Count(standin::kPacketVideo) - before;
}

// The configuration file reads only after the start, and the host has sent the camera meanwhile,
// without the input's schedule that the file holds. The camera records then, and takes the schedule
// where it stands: it keeps its stream, and what it sends goes on reaching the host. A change that
// the host made after that went to the camera as it came, and does not go again, also where the
// camera took another value than the host's.
TEST(LateFile, CameraThatRecordsKeepsItsStreamWhenTheFileReads) {
  const struct {
    const char* what;
    std::string change;  // after the camera, in a document of its own
  } cases[] = {
      {"the camera alone", ""},
      {"a quality that the camera rounds", ChannelXml("Quality='5'")},
  };
  for (const auto& [family, codec] : {std::pair{4, sim::Codec::H264}, {1, sim::Codec::Jpeg}}) {
    for (const auto& [what, change] : cases) {
      SCOPED_TRACE(std::string(codec == sim::Codec::H264 ? "H.264, " : "JPEG, ") + what);
      Rig rig({.family = family, .codec = codec});
      const int pace = GetPluginInstance()->SecondsPerConnect;
      rig.Configure(InputXml("", kSchedule));
      rig.AwaitVideo();
      const std::string camera = HostsCopy(rig);
      ASSERT_NE(camera, "");
      const std::string schedule = rig.Status("Video/Input/Schedule");

      {
        const FailingFiles faults(kFile, FailingFiles::Call::kOpen, EMFILE, 1);
        rig.Restart();
      }
      Send(rig, "<nDVR Delta='1'><Devices ID='3211264'>" + camera + "</Devices></nDVR>");
      rig.Settle();
      rig.clock.Advance(20s);
      rig.AwaitVideo();
      if (!change.empty()) {
        rig.Configure(change);
        rig.clock.Advance(20s);
        rig.AwaitVideo();
        ASSERT_EQ(rig.Status(kChannel + "@Quality"), "6");
      }
      ASSERT_GT(FramesIn(rig, 300ms), 0U);
      ASSERT_NE(rig.Status("Video/Input/Schedule"), schedule);
      rig.TakeRequests();
      const sim::Counters before = rig.camera.Count();

      // The file is read again once a second from here.
      Send(rig,
           "<nDVR Delta='0'><Servers><Server><Globals SecondsPerConnect='1'/></Server></Servers>"
           "</nDVR>");
      ASSERT_FALSE(rig.recorder.Logged("The configuration file MovraPI.xml was read"));
      rig.clock.Advance(1s);
      rig.Run(1);
      ASSERT_TRUE(rig.recorder.Logged("The configuration file MovraPI.xml was read"));
      EXPECT_EQ(rig.Status("Video/Input/Schedule"), schedule);
      EXPECT_GT(FramesIn(rig, 1s), 10U);
      EXPECT_TRUE(rig.Input().IsConnected());
      EXPECT_EQ(rig.camera.Count().streamsOpened, before.streamsOpened);
      EXPECT_EQ(rig.camera.Count().framesDropped, before.framesDropped);
      // The schedule is the host's alone: nothing went to the camera.
      EXPECT_EQ(rig.TakeRequests(), Lines{});
      EXPECT_EQ(XmlElement(ReadFile(kFile), "Devices/Device/Video/Input/Schedule"), schedule);

      rig.Restart();
      rig.Settle();
      EXPECT_EQ(rig.Status("Video/Input/Schedule"), schedule);
      GetPluginInstance()->SecondsPerConnect = pace;
    }
  }
}

}  // namespace
}  // namespace movra::test
