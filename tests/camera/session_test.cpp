#include "camera/rig.h"
#include "support/pump.h"
#include "support/scripted_server.h"

namespace movra::test {
namespace {

using testing::Contains;
using testing::Each;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

TEST(Session, ExpiredSessionIsRenewedAndTheRequestRepeated) {
  Rig rig;
  rig.camera.ExpireSession();
  const std::string write = kAskPicture + "&iris_level=80";
  EXPECT_EQ(rig.Configure(InputXml("Brightness='80'")), (Lines{write, "GET /", write}));
  EXPECT_EQ(rig.camera.Setting("iris_level"), "80");
  EXPECT_THAT(rig.recorder.Logs(LogDebug), testing::IsSupersetOf({"127.0.0.1 need to renew cookie",
                                                                  "127.0.0.1 renewed session"}));
}

// Serves every connection that the device opens at once with the same HTML page, and gives the
// request lines in order. Stops at `limit` connections, which only a device that never pauses
// reaches.
Lines AnswerEveryRequestWithAPage(OfflineDevice& device, ScriptedServer& server, size_t limit) {
  const std::string page = "<html><body>Log in</body></html>";
  const std::string reply = "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                            std::to_string(page.size()) + "\r\n\r\n" + page;
  Lines requests;
  for (FdSets sets; requests.size() < limit && device.FillFdSets(sets) >= 0; sets.Clear()) {
    EXPECT_TRUE(PumpUntil(device, [&] { return server.HasReceived("\r\n\r\n"); }));
    const std::string request = server.TakeReceived();
    requests.push_back(request.substr(0, request.find(" HTTP/")));
    server.Send(reply);
    EXPECT_TRUE(PumpUntil(device, [&] { return !device.IsOpen(); }));
    server.Close();
  }
  return requests;
}

TEST(Session, CameraThatOnlyGivesPagesIsAskedAgainOnceAfterARenewalAndThenLeftForThePause) {
  TestClock clock;
  HostRecorder recorder;
  recorder.Install();
  ScriptedServer server;
  OfflineDevice device;
  device.SetPort(server.port());
  device.Reconnect();
  device.ResetConnectTimer();

  const Lines burst = {"GET /cgi-bin/" + kAskModel, "GET /", "GET /cgi-bin/" + kAskModel};
  EXPECT_EQ(AnswerEveryRequestWithAPage(device, server, 20), burst);
  EXPECT_THAT(recorder.Logs(LogWarning),
              testing::ElementsAre(
                  "127.0.0.1 camera still answers with an HTML page after a session renewal",
                  "127.0.0.1 ConfigSocket request failed: http://127.0.0.1:" +
                      std::to_string(server.port()) + "/cgi-bin/" + kAskModel));
  for (int second = 1; second < 300; ++second) {
    clock.Advance(1s);
    ASSERT_THAT(AnswerEveryRequestWithAPage(device, server, 1), IsEmpty()) << second;
  }
  clock.Advance(1s);
  EXPECT_EQ(AnswerEveryRequestWithAPage(device, server, 20), burst);
}

TEST(Session, StreamThatMeetsAnExpiredSessionComesBackWithANewCookie) {
  Rig rig;
  rig.AwaitVideo();
  rig.camera.ExpireSession();
  rig.Input().Close();
  rig.RunUntil([&] { return rig.Device().HasPendingRequests(); });
  rig.clock.Advance(300s);
  Lines requests = rig.Settle();
  requests.resize(4);
  EXPECT_EQ(requests, (Lines{kAskModel, "GET /", kAskModel, kAskPicture}));
  rig.recorder.Clear();
  rig.AwaitVideo();
  rig.RunUntil([&] { return rig.recorder.Count(standin::kPacketAudio) > 0; });
}

TEST(Session, FailedStartUpIsRepeatedAfterThePause) {
  Rig rig;
  rig.camera.SetSetting("model_name", "KTB-RQ9999");
  rig.PostConfiguration("", "Enabled='1'");
  rig.RunUntil([&] { return rig.recorder.Logged("request failed"); });
  EXPECT_EQ(rig.TakeRequests(), Lines{kAskModel});

  rig.camera.SetSetting("model_name", "KTD-RQ1350");
  rig.clock.Advance(299s);
  rig.Run(5);
  EXPECT_THAT(rig.TakeRequests(), IsEmpty());
  rig.clock.Advance(1s);
  EXPECT_THAT(rig.Settle(), Contains(kAskModel).Times(1));
  EXPECT_EQ(rig.Status("@Name"), "KTD-RQ1350");
  rig.AwaitVideo();
}

TEST(Session, RestartRestoresTheCameraFromTheFileAndWritesNoSetting) {
  for (const int family : {1, 2, 5}) {
    SCOPED_TRACE(family);
    Rig rig({.family = family, .codec = sim::Codec::H264});
    rig.Configure(InputXml("Name='Porch' Brightness='80'") + ChannelXml("Quality='10'"));
    const std::string before = rig.Status("Video") + rig.Status("Codec") + rig.Status("Trigger");

    rig.recorder.Clear();
    rig.Restart();
    const Lines requests = rig.Settle();
    EXPECT_THAT(requests, Contains(kAskModel).Times(1));
    EXPECT_THAT(requests, Each(Not(testing::AnyOf(HasSubstr("submit"), HasSubstr("_level")))));
    EXPECT_THAT(requests, Contains("opecmd.cgi?ope=53&port=0&num=0").Times(1));
    EXPECT_EQ(rig.Status("Video") + rig.Status("Codec") + rig.Status("Trigger"), before);
    EXPECT_EQ(rig.Status("Video/Input@Name"), "Porch");

    rig.clock.Advance(20s);
    rig.AwaitVideo();
    EXPECT_EQ(rig.recorder.VideoFrames().back().format, standin::kFormatH264);
  }
}

TEST(Session, PasswordIsInNoLogLine) {
  for (const sim::Codec codec : {sim::Codec::Jpeg, sim::Codec::H264}) {
    Rig rig({.codec = codec, .password = "tr0ub4dor"});
    rig.AwaitVideo();
    rig.camera.ExpireSession();
    rig.Configure(InputXml("Brightness='80'", "<Mask Left='1' Top='2' Width='3' Height='4'/>"));

    rig.camera.HideSetting("mac1");
    rig.PostConfiguration("", "Enabled='1'");
    rig.RunUntil([&] { return rig.recorder.Logged("request failed"); });
    rig.camera.SetFault(sim::Fault::RefusePassword);
    rig.clock.Advance(300s);
    rig.Input().Open();
    rig.RunUntil([&] { return rig.recorder.Logged("status 401") && !rig.Input().IsConnected(); });

    EXPECT_EQ(rig.Status("@password"), "tr0ub4dor");
    EXPECT_FALSE(rig.recorder.Logged("tr0ub4dor"));
    EXPECT_FALSE(rig.recorder.Logged("YWRtaW46dHIwdWI0ZG9y"));  // with the user, in Base64
  }
}

}  // namespace
}  // namespace movra::test
