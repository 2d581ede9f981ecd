#include "camera/defaults.h"
#include "camera/device.h"
#include "host/plugin_instance.h"
#include "host/records.h"
#include "media/frame.h"

namespace movra {
namespace {

class MovraInstance final : public RTSPInstance {
 public:
  uint32_t GetPluginID() const override { return 0x310000; }
  const char* GetName() const override { return "MovraPI"; }
  const char* GetDescription() const override { return "Movra"; }
  const char* GetConfigFileName() const override { return "MovraPI.xml"; }

  uint32_t GetVideoFormats() const override {
    return kFormatFrame | GetVideoFormatFlag(CodecJPEG) | GetVideoFormatFlag(CodecH264);
  }
  uint32_t GetExtraFormats() const override { return 0; }
  uint32_t GetPTZFormat() const override { return kFormatCommandXml; }

  std::unique_ptr<ipDevice> CreateDevice(uint32_t number) override {
    return std::make_unique<MovraDevice>(number);
  }

  uint16_t GetDefaultPort() const override { return 80; }
  const char* GetDefaultUsername() const override { return kDefaultUsername; }
  const char* GetDefaultPassword() const override { return kDefaultPassword; }

  // The cameras always stream interleaved, so the port pool is never drawn from.
  uint16_t GetRTPBasePort() const override { return 0; }
};

}  // namespace

ipPluginInstance* GetPluginInstance() {
  static MovraInstance instance;
  return &instance;
}

}  // namespace movra
