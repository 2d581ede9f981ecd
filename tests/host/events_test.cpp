/*
 * Sends each kind of event through the host callback and checks the XML document that the recorder
 * catches. The first test compares whole documents as raw text, which fixes the header, the
 * spacing and the lack of a Delta attribute. The second runs a table of sends and compares just
 * the Device element, in the form XmlElement gives it, so it covers element nesting and attribute
 * order.
 */
#include "host/events.h"

#include <gmock/gmock.h>

#include <functional>

#include "support/host_recorder.h"
#include "support/test_clock.h"
#include "support/xml_query.h"

namespace movra::test {
namespace {

// Seconds and milliseconds, which come back as Time="1234" and Milliseconds="56".
constexpr UnixStamp kTime{1234, 56};

// Two sends for the same device must give two documents in the order sent, not one merged
// document.
TEST(Events, AreDocumentsOfTheirOwnWithoutDelta) {
  HostRecorder host;
  host.Install();
  SendOutputAlarm(4, 1, 0, kTime);
  SendRuleEvent(4, 1, 9, 1, kTime);
  EXPECT_THAT(
      host.Events(),
      testing::ElementsAre(
          R"(<?xml ?><nDVR><Devices ID="3211264"><Device Number="4"><Trigger><Output Number="1" )"
          R"(Alarm="0" Time="1234" Milliseconds="56" /></Trigger></Device></Devices></nDVR>)",
          R"(<?xml ?><nDVR><Analytics ID="3211264"><Device Number="4"><Input Number="1"><Rule )"
          R"(ID="9" Alarm="1" Time="1234" Milliseconds="56" /></Input></Device></Analytics></nDVR>)"));
}

TEST(Events, EachHasItsElementsAndAttributesInOrder) {
  using Kind = StatusSubject::Kind;
  const std::string stamp = " Time='1234' Milliseconds='56'";
  const auto encoder = [](const std::string& channel) {
    return "<Codec><Encoder Number='0'>" + channel + "</Encoder></Codec>";
  };
  const auto context = [](const std::string& content) {
    return "<Context Number='7'>" + content + "</Context>";
  };
  // `content` is what stands inside the Device element and `attributes` what stands on it. An
  // event about the device itself, such as an HTTP status, has attributes and no content.
  const struct {
    std::function<void()> send;
    std::string content;
    std::string attributes;
  } cases[] = {
      {[] { SendMotionEvent(2, 3, true, kTime); },
       "<Video><Input Number='3' Motion='1'" + stamp + " Context='0'/></Video>"},
      {[] { SendContextMotionEvent(2, 3, 7, false, kTime); },
       context("<Video><Input Number='3' Motion='0'" + stamp + "/></Video>")},
      {[] { SendChannelEvent(2, 3, true, kTime); },
       encoder("<Channel Number='3' Connected='1'" + stamp + "/>")},
      {[] { SendContextChannelEvent(2, 3, 7, false, kTime); },
       context(encoder("<Channel Number='3' Connected='0'" + stamp + "/>"))},
      {[] { SendAudioChannelEvent(2, 3, true, kTime); },
       encoder("<AudioChannel Number='3' Connected='1'" + stamp + "/>")},
      {[] { SendVideoLossEvent(2, 3, true, kTime); },
       "<Video><Input Number='3' Loss='1'" + stamp + "/></Video>"},
      {[] { SendInputAlarm(2, 3, 1, kTime); },
       "<Trigger><Input Number='3' Alarm='1'" + stamp + "/></Trigger>"},
      {[] {
         SendAuxCommands(2, 3, {{"Wiper", "on"}});
       },
       "<PTZ><AuxCommands Input='3'><AuxCommand Name='Wiper' Value='on'/></AuxCommands></PTZ>"},
      {[] { SendHttpStatusEvent(2, 401); }, "", " HttpStatus='401' Status='0'"},
      {[] { SendTransportStatusEvent(2, 5); }, "", " TransportStatus='5' Status='0'"},
      {[] {
         // The kind picks the element: Device puts the status on Device and leaves out input 3 and
         // context 7, while Channel puts it on channel 3. No stamp is passed here, so the expected
         // time is the test clock's.
         SendConnectionStatus({Kind::Device, 2, 3, 7}, 9, true);
       },
       "", " Connected='1' Time='1700000000' Milliseconds='0' Status='9'"},
      {[] {
         SendStatusOnly({Kind::Channel, 2, 3, 7}, 9);
       },
       encoder("<Channel Number='3' Status='9'/>")},
  };
  // Has to exist before the sends, because the connection status takes its time from the clock.
  const TestClock clock;
  for (const auto& [send, content, attributes] : cases) {
    // A fresh recorder for each case keeps the count at one event.
    HostRecorder host;
    host.Install();
    send();
    // Stops the test if there is no event, since the next check reads element 0.
    ASSERT_EQ(host.Events().size(), 1U) << content;
    EXPECT_EQ(
        XmlElement(host.Events()[0], "Devices/Device"),
        "<Device Number='2'" + attributes + (content.empty() ? "/>" : ">" + content + "</Device>"));
  }
}

}  // namespace
}  // namespace movra::test
