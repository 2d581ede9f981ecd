#pragma once

#include <gmock/gmock.h>

#include "support/host_recorder.h"
#include "support/recording_device.h"
#include "support/test_clock.h"
#include "support/xml_query.h"

namespace movra::test {

using Texts = std::vector<std::string>;

// Device 3, with one video input.
class DeviceFixture : public testing::Test {
 protected:
  DeviceFixture() {
    host.Install();
    device.SetInputCount(1);
  }

  static TiXmlElement DeviceElement(const std::string& children, const std::string& attributes) {
    XmlDocument document;
    EXPECT_TRUE(document.ParseText("<Device " + attributes + ">" + children + "</Device>"));
    return *document.RootElement();
  }

  SettingResult Apply(const std::string& children, bool first = false) {
    return device.ApplyConfig(DeviceElement(children, ""), first);
  }

  // The element of the status that `path` leads to from Device.
  std::string Status(const std::string& path) {
    XmlDocument document;
    device.WriteStatus(document.StartWithRoot("Devices"));
    return XmlElement(document.ToCompactText(), "Device/" + path);
  }

  // The elements at `path` of the events since the last call.
  Texts TakeEvents(const std::string& path) {
    Texts elements;
    for (const std::string& event : host.Events()) {
      elements.push_back(XmlElement(event, "Devices/Device[Number=3]/" + path));
    }
    host.Clear();
    return elements;
  }

  RecordingInput& input() { return device.Input(); }

  TestClock clock;
  HostRecorder host;
  RecordingDevice device{3};
};

}  // namespace movra::test
