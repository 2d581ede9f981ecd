/*
 * Supplies fixed or settable answers to what the plug-in asks of its instance. The constructor
 * makes the object the current one and remembers the one before, which the destructor puts back,
 * so nested instances must be destroyed in the reverse order of their creation. A test alters an
 * answer through the public fields, and sets `createDevice` to decide which devices are made.
 */
#pragma once

#include <functional>

#include "device/ip_device.h"
#include "host/plugin_instance.h"
#include "host/records.h"

namespace movra::test {

// The plug-in's instance for as long as it lives; a test may derive from it to override the hooks.
// While there is none, GetPluginInstance() returns one with the answers below.
class TestInstance : public RTSPInstance {
 public:
  static constexpr uint32_t kId = 0x310000;  // 3211264

  TestInstance();
  virtual ~TestInstance();

  uint32_t GetPluginID() const override { return kId; }
  const char* GetName() const override { return "TestPI"; }
  const char* GetDescription() const override { return "Test cameras"; }
  const char* GetConfigFileName() const override { return "TestPI.xml"; }
  uint32_t GetVideoFormats() const override { return kFormatFrame; }
  uint32_t GetExtraFormats() const override { return 0; }
  uint32_t GetPTZFormat() const override { return ptzFormat; }
  uint16_t GetDefaultPort() const override { return defaultPort; }
  const char* GetDefaultUsername() const override { return "user"; }
  const char* GetDefaultPassword() const override { return "pass"; }
  bool SupportsAnalytics() const override { return analytics; }
  bool SupportsSecondsPerConnect() const override { return secondsPerConnectSupported; }
  uint16_t GetRTPBasePort() const override { return rtpBasePort; }
  uint32_t GetRTPPortPairCount() const override { return rtpPortPairCount; }

  std::unique_ptr<ipDevice> CreateDevice(uint32_t number) override {
    // An unset function gives null here; calling it would throw std::bad_function_call.
    return createDevice ? createDevice(number) : nullptr;
  }

  std::function<std::unique_ptr<ipDevice>(uint32_t number)> createDevice;
  uint32_t ptzFormat = kFormatCommandXml;
  uint16_t defaultPort = 80;
  bool analytics = false;
  bool secondsPerConnectSupported = false;
  uint16_t rtpBasePort = 0;
  uint32_t rtpPortPairCount = 1000;

 private:
  // The instance that was current at construction, or null. It is not owned and must outlive this
  // one.
  TestInstance* const former;
};

}  // namespace movra::test
