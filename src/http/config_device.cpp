#include "http/config_device.h"

#include "host/plugin_instance.h"

namespace movra {
namespace {

// Where a new device looks until the host gives it the camera's port. The instance's default port
// is only what the devices document offers the host, and may be absent.
constexpr uint16_t kHTTPPort = 80;

}  // namespace

HTTPConfigDevice::HTTPConfigDevice(uint32_t number, HTTPVersion httpVersion)
    : BaseDevice(number),
      HTTPConfigSocket(kPlaceholderHost, kHTTPPort, GetPluginInstance()->GetDefaultUsername(),
                       GetPluginInstance()->GetDefaultPassword(), httpVersion) {}

void HTTPConfigDevice::Reset() {
  ClearIdentity();
  HTTPConfigSocket::Reset();
}

}  // namespace movra
