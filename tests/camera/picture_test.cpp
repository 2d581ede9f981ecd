/*
 * Passes the host's picture, privacy mask and motion settings through a Rig to a simulated camera,
 * or feeds handwritten replies to an OfflineDevice. With a Rig, Configure returns the request
 * lines that went out and Status then reads what the host is told, so a test sees a value
 * converted in both directions. Tests that depend on the family build a new Rig for each one.
 * Cases that share a device run in order, on the state that the case before them left.
 */
#include "camera/rig.h"

namespace movra::test {
namespace {

using testing::Contains;
using testing::IsEmpty;

TEST(Picture, BrightnessIsClampedAndWrittenUnderTheFamilysKey) {
  // The range is 1 to 100: 0 is raised to 1 and 150 is cut to 100. The status shows the clamped
  // number, not the one the host asked for.
  const std::pair<std::string, std::string> values[] = {{"0", "1"}, {"64", "64"}, {"150", "100"}};
  for (int family = 1; family <= 5; ++family) {
    SCOPED_TRACE(family);
    Rig rig({.family = family});
    const std::string write = kAskPicture + (family == 5 ? "&manu_level=" : "&iris_level=");
    for (const auto& [asked, sent] : values) {
      EXPECT_EQ(rig.Configure(InputXml("Brightness='" + asked + "'")), Lines{write + sent});
      EXPECT_EQ(rig.Status("Video/Input@Brightness"), sent);
    }
  }
}

TEST(Picture, ContrastIsOneOfFourGammaCurves) {
  // The host's scale falls into quarters, and each reports one fixed number: 25 and 49 both send
  // code 2 and come back as 35. The codes do not rise with the contrast; from the lowest quarter
  // up they are 1, 2, 0, 3.
  const struct {
    std::string asked, code, reported;
  } cases[] = {{"24", "1", "1"},  {"25", "2", "35"}, {"49", "2", "35"},
               {"50", "0", "70"}, {"74", "0", "70"}, {"75", "3", "100"}};
  Rig rig;
  for (const auto& [asked, code, reported] : cases) {
    SCOPED_TRACE(asked);
    EXPECT_EQ(rig.Configure(InputXml("Contrast='" + asked + "'")),
              Lines{kAskPicture + "&gamma_sw=" + code});
    EXPECT_EQ(rig.Status("Video/Input@Contrast"), reported);
    // Spoils the stored value, so that the check after the next read passes only if the camera's
    // gamma code is turned back into the same number.
    rig.Input().contrast.host.value = -1;
    rig.Configure("", "Enabled='1'");  // reads everything again
    EXPECT_EQ(rig.Status("Video/Input@Contrast"), reported);
  }
  EXPECT_THAT(rig.Configure(InputXml("Sharpness='9' Saturation='9' Hue='9'")), IsEmpty());
}

// Each axis has its own factor. In the H.264 case 800 becomes 1144 across (1.43), while 300
// becomes 428 down (about 1.427). Family 5 scales by 1.5, and a width of 2147483647 stays at that
// limit instead of overflowing. A width and height of 0 switch the mask off with mask_set_sw0=0.
// For families 3 and 5 the status holds no rectangle: Top='1' stands for a mask that is on, and
// all zeros for none.
TEST(Picture, PrivacyMaskIsScaledBetweenTheLargestSizeAndTheSensor) {
  const struct {
    sim::CameraOptions model;
    std::string asked, form, reported;
  } cases[] = {
      {{.family = 1},
       "Left='10' Top='20' Width='30' Height='40'",
       "mask_set_sw0=1&mask_stpos_x0=10&mask_stpos_y0=20&mask_width0=30&mask_height0=40",
       "Left='10' Top='20' Width='30' Height='40'"},
      {{.family = 2},
       "Left='10' Top='20' Width='0' Height='0'",
       "mask_set_sw0=0&mask_stpos_x0=10&mask_stpos_y0=20&mask_width0=0&mask_height0=0",
       "Left='10' Top='20' Width='0' Height='0'"},
      {{.family = 1, .codec = sim::Codec::H264, .settings = {{"aspect_ratio", "1"}}},
       "Left='800' Top='300' Width='400' Height='600'",
       "mask_set_sw0=1&mask_stpos_x0=1144&mask_stpos_y0=428&mask_width0=572&mask_height0=856",
       "Left='800' Top='300' Width='400' Height='600'"},
      // A camera that moves or zooms reports only whether it has a mask.
      {{.family = 3},
       "Left='10' Top='20' Width='0' Height='0'",
       "mask_num=0&mask_set_sw0=0&mask_stpos_x0=10&mask_stpos_y0=20&mask_width0=0&mask_height0=0",
       "Left='0' Top='0' Width='0' Height='0'"},
      {{.family = 5},
       "Left='128' Top='72' Width='2147483647' Height='2000000'",
       "mask_num=0&mask_set_sw0=1&mask_stpos_x0=192&mask_stpos_y0=108&mask_width0=2147483647"
       "&mask_height0=3000000",
       "Left='0' Top='1' Width='0' Height='0'"},
  };
  for (const auto& [model, asked, form, reported] : cases) {
    SCOPED_TRACE(form);
    Rig rig(model);
    // The mask is posted first, and then the stream, the network settings and the mask are read
    // again, so the status below comes from the camera's answer. Family 5 skips the network
    // request.
    Lines expected = {"POST /cgi-bin/p_mask.cgi status=1&" + form, kAskStream, kAskNet, kAskMask};
    if (model.family == 5) std::erase(expected, kAskNet);
    EXPECT_EQ(rig.Configure(InputXml("", "<Mask " + asked + "/>")), expected);
    EXPECT_EQ(rig.Status("Video/Input/Mask"), "<Mask " + reported + "/>");
  }
}

TEST(Picture, PrivacyMaskWaitsForTheSizesToBeKnown) {
  HostRecorder recorder;
  recorder.Install();
  OfflineDevice device("KTB-RQ1150");
  // No resolution has been added yet, so there is nothing to scale by: the call logs an error and
  // queues no request.
  device.SetPrivacyWindow(device.Input(), {1, 2, 3, 4});
  EXPECT_THAT(device.TakeQueued(), IsEmpty());
  EXPECT_EQ(recorder.Logs(LogError),
            Lines{"127.0.0.1 could not calculate privacy window coordinates"});

  const std::string reply =
      "mask_set_sw0=1&mask_stpos_x0=1&mask_stpos_y0=2&mask_width0=2147483647&mask_height0=4";
  EXPECT_EQ(device.Reply(MovraRequestKind::QueryPrivacyMask, reply), Handled::Remove);
  // The reply counts as handled although it cannot be converted yet, and the rectangle stays
  // empty.
  EXPECT_EQ(device.Input().privacyWindow->rect, Rect{});

  device.Input().AddResolution(2288, 1712, "");
  device.Reply(MovraRequestKind::QueryPrivacyMask, reply);
  // With the size known, the same reply is taken over one to one. Rect starts with the top edge,
  // so mask_stpos_y0=2 comes before mask_stpos_x0=1.
  EXPECT_EQ(device.Input().privacyWindow->rect, (Rect{2, 1, 2147483647, 4}));
}

// The first and the last cell, in the host's text.
const std::string kCorners = "@" + std::string(41, ' ') + "$ ";

// The host's text carries six bits a character, as the character's code less 32: '@' is 100000 and
// sets cell 0, and '$' as the 43rd character is 000100 and sets cell 255. The camera gets 256 bits
// as 64 hex digits in which a chosen cell is 0, hence the leading 7 and the closing E. Sensitivity
// runs the other way round too: the host's 10 is the camera's 0.
TEST(Motion, GridAndItsSensitivityAreWrittenInverted) {
  for (const int family : {1, 2, 4, 5}) {
    SCOPED_TRACE(family);
    Rig rig({.family = family});
    EXPECT_EQ(rig.Configure(ChannelXml("Mask='" + kCorners + "'")),
              (Lines{kAskMotion + "&m_mask_area_data=7" + std::string(62, 'F') + "E", kAskMotion}));
    EXPECT_EQ(rig.Status(kChannel + "@Mask"), kCorners);

    const std::pair<std::string, std::string> levels[] = {{"10", "0"}, {"8", "2"}, {"1", "8"}};
    for (const auto& [asked, sent] : levels) {
      EXPECT_EQ(rig.Configure(ChannelXml("Sensitivity='" + asked + "'")),
                (Lines{kAskMotion + "&motion_sw=1&m_mask_sensitivity=" + sent, kAskMotion}));
      EXPECT_EQ(rig.Status(kChannel + "@Sensitivity"), asked);
    }
  }
}

TEST(Motion, MaskTooShortForTheGridSendsNothing) {
  Rig rig;
  rig.Configure(ChannelXml("Mask='" + kCorners + "'"));
  // One character less than the 44 of kCorners is refused as a whole, so the earlier mask has to
  // survive.
  EXPECT_THAT(rig.Configure(ChannelXml("Mask='" + std::string(43, '_') + "'")), IsEmpty());
  rig.manager->PublishDevices();
  EXPECT_EQ(rig.Status(kChannel + "@Mask"), kCorners);
}

TEST(Motion, CameraThatPansIsOnlyAskedWhenGivenAMask) {
  for (const int family : {1, 3}) {
    Rig rig({.family = family, .type = sim::CameraType::Ptz});
    EXPECT_EQ(rig.Configure(ChannelXml("Mask='" + kCorners + "'")), Lines{kAskMotion});
  }
}

TEST(Motion, DetectionThatIsOffIsSwitchedOn) {
  Rig rig;
  for (const char* mode : {"0", "3"}) {
    rig.camera.SetSetting("motion_sw", mode);
    // The mask goes out first. The answer to the read that follows shows detection as off, for 0
    // as well as for 3, and that leads to the switch and one more read.
    EXPECT_THAT(
        rig.Configure(ChannelXml("Mask='" + kCorners + "'")),
        testing::ElementsAre(testing::_, kAskMotion, kAskMotion + "&motion_sw=1", kAskMotion));
  }
  EXPECT_THAT(rig.recorder.Logs(LogWarning), Contains("127.0.0.1 enabling motion mask").Times(2));
}

// Serves both as the host's setting and as the expected status text, so the attributes must stay
// in the order in which the status prints them.
std::string WindowXml(const std::string& edges, int sensitivity) {
  return "<Motion " + edges + " Exclude='0' Percentage='0' Sensitivity='" +
         std::to_string(sensitivity) + "'/>";
}

// A cell is 625 of the 10000 units. Left 624 is cell 0, top 625 is cell 1, and right 10000 would
// be cell 16 but is held at 15. On the way back the far edges include their cell: bottom 5000 is
// cell 8 and returns as 9 * 625 = 5625. Sensitivity 50 is sent as 4 and returns as 51.
TEST(Motion, WindowsAreWrittenAsCellsUnderTheFamilysNumbers) {
  const std::string windows =
      WindowXml("Left='624' Top='625' Right='10000' Bottom='5000'", 100) +
      WindowXml("Left='-2147483648' Top='1250' Right='2147483647' Bottom='1874'", 1) +
      WindowXml("Left='2500' Top='3125' Right='3750' Bottom='4375'", 50);
  const std::string start =
      kAskMotion + "&m_detect_sw1=1&m_detect_sensitivity1=8&m_detect_sw2=1&m_detect_sensitivity2=0";
  const std::string area = "&m_detect_area_data=0,1,15,8,0,2,15,2,4,5,6,7,-1,-1,-1,-1,-1,-1,-1,-1";
  for (const int family : {1, 2, 4, 5}) {
    SCOPED_TRACE(family);
    Rig rig({.family = family, .settings = {{"motion_sw", "2"}}});
    // Family 5 numbers its five windows 1, 2, 6, 7 and 11, the others 1 to 5. The area list is the
    // same for both: it goes by position, with four times -1 for an unused window.
    const std::string rest =
        family == 5 ? "&m_detect_sw6=1&m_detect_sensitivity6=4&m_detect_sw7=0&m_detect_sw11=0"
                    : "&m_detect_sw3=1&m_detect_sensitivity3=4&m_detect_sw4=0&m_detect_sw5=0";
    EXPECT_EQ(rig.Configure(ChannelXml("", windows)), (Lines{start + rest + area, kAskMotion}));
    EXPECT_EQ(rig.Status(kChannel + "@MotionWindows"), "5");
    EXPECT_EQ(rig.Status(kChannel + "/Motion"),
              WindowXml("Left='0' Top='625' Right='10000' Bottom='5625'", 100));
    EXPECT_EQ(rig.StatusValues(kChannel + "/Motion@Right"), (Lines{"10000", "10000", "4375"}));
    EXPECT_EQ(rig.StatusValues(kChannel + "/Motion@Sensitivity"), (Lines{"100", "1", "51"}));

    // Six windows are given and five fit, so the last one is dropped.
    rig.Configure(ChannelXml("", windows + windows));
    EXPECT_EQ(rig.StatusValues(kChannel + "/Motion@Top"),
              (Lines{"625", "1250", "3125", "625", "1250"}));
  }
}

// The first of two equal keys counts, so window 2 stays off. Empty fields in the area list are
// skipped, which makes window 3 "1,x,2,2" and unreadable. Window 1 is all -1, window 4 has no
// switch and the sixth group is incomplete. That leaves window 5, whose edges and sensitivity are
// held at their limits.
TEST(Motion, WindowsThatAreOffOrUnreadableAreLeftOut) {
  OfflineDevice device("KTB-RQ1150");
  std::string reply =
      "motion_sw=2&m_detect_sw2=0&m_detect_sensitivity5=2147483647&m_detect_area_data="
      "-1,-1,-1,-1,1,1,2,2,,1,x,2,2,1,1,2,2,-2147483648,0,2147483647,2147483647,1,2,3";
  for (const std::string number : {"1", "2", "3", "5", "6"}) {
    reply += "&m_detect_sw" + number + "=1&m_detect_sensitivity" + number + "=4";
  }
  EXPECT_EQ(device.Reply(MovraRequestKind::QueryMotion, reply), Handled::Remove);
  ASSERT_EQ(device.Input().GetMotionWindows()->size(), 1U);
  const MotionWindow& window = device.Input().GetMotionWindows()->front();
  EXPECT_EQ(std::tuple(window.left, window.top, window.right, window.bottom),
            std::tuple(INT_MIN, 0, INT_MAX, INT_MAX));
  EXPECT_EQ(window.sensitivity.host.value, 100);
}

// Each group of eight digits is read as one number up to the first character that is not a hex
// digit, and then inverted: "12zzzzzz" is 00000012 and becomes FFFFFFED. Empty text is accepted,
// and its groups count as 0.
TEST(Motion, GridTextIsReadEightDigitsAtATime) {
  CMask mask(16, 16);
  ASSERT_TRUE(
      DecodeMotionMask("ffff0000"
                       "12zzzzzz" +
                           std::string(48, 'F'),
                       mask));
  EXPECT_EQ(BytesToHex(mask.bits),
            "0000FFFF"
            "FFFFFFED" +
                std::string(48, '0'));
  ASSERT_TRUE(DecodeMotionMask("", mask));
  EXPECT_EQ(BytesToHex(mask.bits), std::string(64, 'F'));
}

}  // namespace
}  // namespace movra::test
