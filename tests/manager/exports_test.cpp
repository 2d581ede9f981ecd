#include "manager/manager_fixture.h"
#include "net/sockets.h"
#include "support/descriptors.h"
#include "support/linked_exports.h"
#include "support/scripted_server.h"

namespace movra::test {
namespace {

using testing::ElementsAre;

// Delivers whatever its connection receives as a key frame.
class SocketInput : public RecordingInput {
 public:
  using RecordingInput::RecordingInput;

  // A descriptor below FD_SETSIZE would fit a plain fd_set and leave the high numbers untested, so
  // the test must occupy the low ones before this runs.
  void Open() override {
    fd = CreateSocket(device.GetIpAddress().c_str(), device.GetPort(), true, nullptr);
    EXPECT_GE(fd.Get(), FD_SETSIZE);
    connected = fd.IsOpen();
  }

  int FillFdSets(FdSets& sets) override {
    sets.read.Add(fd.Get());
    return fd.Get();
  }

  bool ServiceFdSets(const FdSets& sets) override {
    if (!sets.read.Contains(fd.Get())) return false;
    uint8_t bytes[64];
    // One recv makes one frame, which holds because the test waits for the first frame before it
    // sends the next byte.
    const ssize_t count = recv(fd.Get(), bytes, sizeof bytes, 0);
    EXPECT_GT(count, 0);
    // recv gives 0 for a closed connection and -1 for an error, which would turn into a huge
    // length.
    if (count > 0) DeliverFrame(ByteSpan(bytes, count), 0, pt::now(), FrameI, false);
    return false;
  }

 private:
  Descriptor fd;
};

class SocketDevice : public RecordingDevice {
 public:
  using RecordingDevice::RecordingDevice;

  std::unique_ptr<BaseInput> CreateInput(uint32_t index) override {
    return std::make_unique<SocketInput>(*this, index, *this);
  }
};

// Member order matters: the host takes the recorder's handler when it is built, and it is
// destroyed before the log and the recorder that late calls may still use.
class Exports : public testing::Test, public TestInstance {
 protected:
  template <typename Device>
  void Use() {
    createDevice = [](uint32_t number) { return std::make_unique<Device>(number); };
  }

  void OnClose() override { log.Note("OnClose"); }
  void OnUnload() override { log.Note("OnUnload"); }

  TempDirectory directory;
  TestClock clock;
  CallLog log;
  HostRecorder recorder;
  standin::Host host{LinkedExports(), recorder.Handler()};
};

TEST_F(Exports, DevicesComeBackFromTheFileAsTheyWere) {
  Use<RecordingDevice>();
  host.Start();
  // The username must come back as the text &#x41; and not be decoded a second time into A. Blanks
  // at either end of a value must survive, and so must the lone byte E9, which is not valid UTF-8
  // and needs its own literal because raw strings have no escapes.
  host.Configure(Root(Own("Devices", R"(
      <Device Number='3' Enabled='1' ipAddress='cam3' Port='81' username='&amp;#x41;'
              password=' &quot;&apos;&lt;&amp;secret)"
                                     "\xE9"
                                     R"('>
        <Video Inputs='2'><Input Number='1' Name='Door  '>
          <Motion PreMotion='3000'/><OSD Mask='&quot;&lt;  '>&amp;#x text</OSD><Schedule Day='1'/>
        </Input></Video>
        <Audio Inputs='1'><Input Number='0' Name='Hall'/></Audio>
        <Codec><Encoder><Channel Number='1' Enabled='0'/></Encoder></Codec>
        <Trigger Inputs='1' Outputs='1'><Output Number='0' Name='Gate'/></Trigger>
        <PTZ Enabled='0'><Presets MaxPresets='8' TourEnabled='1' TourDwell='5'>
          <Preset Number='2' Name='Yard'><Tour Position='4'/></Preset>
        </Presets></PTZ>
      </Device>
      <Device Number='256' Enabled='0' ipAddress='last'/>)")));
  ASSERT_TRUE(recorder.WaitFor([&] { return recorder.DevicesDocuments().size() == 2; }));
  host.Close();
  host.Unload();
  const std::string before = recorder.LastDevicesDocument();
  EXPECT_THAT(XmlValues(before, "Devices/Device@password"),
              ElementsAre(" \"'<&secret\xE9", "pass"));
  EXPECT_EQ(XmlValue(before, "Devices/Device@username"), "&#x41;");
  // The helper shows decoded values, so the expected text is not itself well-formed XML.
  EXPECT_EQ(XmlElement(before, "Devices/Device/Video/Input/OSD"),
            "<OSD Mask='\"<  '>&#x text</OSD>");
  EXPECT_FALSE(recorder.Logged("secret"));

  recorder.Clear();
  host.Start();
  host.Close();
  EXPECT_EQ(recorder.LastDevicesDocument(), before);
}

TEST_F(Exports, FramesAndCommandsFlowOverADescriptorAbove1024) {
  // Goes first, since a new socket takes the lowest descriptor number that is free.
  const HighDescriptors high;
  ScriptedServer camera;
  Use<SocketDevice>();
  host.Start();
  host.Configure(
      Root(Own("Devices", "<Device Number='3' Enabled='1' ipAddress='127.0.0.1' Port='" +
                              std::to_string(camera.port()) + "'><Video Inputs='1'/></Device>")));
  ASSERT_TRUE(WaitUntil([&] { return camera.Accept(); }));
  camera.Send("1");
  EXPECT_TRUE(recorder.WaitFor([&] { return recorder.Count(PacketVideo) == 1; }));

  // Recording comes first in the document, so once the second command shows in the log, the first
  // has been handled too and the next frame must carry 0x40.
  host.Write(Root(Own("Devices",
                      "<Device Number='3'><Video><Input Number='0' Action='1' Record='1' Time='1'/>"
                      "<Input Number='0' Opcode='33' Parm='5'/></Video></Device>")));
  EXPECT_TRUE(recorder.WaitFor([&] { return recorder.Logged("PTZ_PAN_LEFT_CMD; param = 5"); }));
  camera.Send("2");
  EXPECT_TRUE(recorder.WaitFor([&] { return recorder.Count(PacketVideo) == 2; }));
  host.Close();

  using Frame = std::tuple<std::string, uint64_t, int>;
  std::vector<Frame> frames;
  for (const auto& frame : recorder.VideoFrames()) {
    frames.emplace_back(frame.data, frame.address, frame.flags);
  }
  EXPECT_THAT(frames, ElementsAre(Frame("1", 0x310300, 0), Frame("2", 0x310300, 0x40)));
}

TEST_F(Exports, UnloadDeletesTheDevicesAndHandsBackWhatWasNeverHandled) {
  createDevice = [&](uint32_t number) { return std::make_unique<ProbeDevice>(number, log); };
  WriteFile("TestPI.xml", Root(Own("Devices", "<Device Number='2'/><Device Number='1'/>")));
  host.Load();
  host.Open();
  log.Take();
  EXPECT_TRUE(host.Configure(Root(Own("Devices", "<Device Number='3'/>"))));
  host.Close();
  EXPECT_FALSE(host.Write("<nDVR/>"));
  EXPECT_EQ(Read(), 0);
  // The accepted Configure still waits unhandled, so its buffer is owed to the host; the refused
  // Write adds none.
  EXPECT_EQ(host.Outstanding(), 1U);

  host.Unload();
  // There is no Delete 3, because the waiting message never created that device. The file lists 2
  // before 1, yet deletion goes by number.
  EXPECT_THAT(log.Take(), ElementsAre("OnClose", "Delete 1", "Delete 2", "OnUnload"));
  EXPECT_EQ(host.Outstanding(), 0U);
  EXPECT_EQ(host.StrayReleases(), 0U);
}

TEST_F(Exports, NoExceptionReachesTheHostOrCostsTheFile) {
  const std::string file = Root(Own("Devices", "<Device Number='1'/>"));
  WriteFile("TestPI.xml", file);
  host.Load();
  // The file makes Open create a device, so the exception arises inside that call and becomes the
  // result 0 and a critical log entry.
  createDevice = [](uint32_t) -> std::unique_ptr<ipDevice> { throw std::runtime_error("trouble"); };
  EXPECT_EQ(Open(), 0);
  createDevice = [](uint32_t) -> std::unique_ptr<ipDevice> { throw 1; };
  host.Configure(file);
  EXPECT_EQ(Read(), 0);

  EXPECT_THAT(recorder.Logs(standin::kLogCritical),
              ElementsAre("Plug-in call failed due to trouble",
                          "Plug-in call failed due to an unknown exception"));
  EXPECT_EQ(host.Outstanding(), 0U);
  EXPECT_EQ(ReadFile("TestPI.xml"), file);
}

}  // namespace
}  // namespace movra::test
