#include "http/config_device.h"

#include "host/plugin_instance.h"

namespace movra {

HTTPConfigDevice::HTTPConfigDevice(uint32_t number, HTTPVersion httpVersion)
    : BaseDevice(number),
      HTTPConfigSocket(kPlaceholderHost, GetPluginInstance()->GetDefaultPort(),
                       GetPluginInstance()->GetDefaultUsername(),
                       GetPluginInstance()->GetDefaultPassword(), httpVersion) {}

void HTTPConfigDevice::Reset() {
  ClearIdentity();
  HTTPConfigSocket::Reset();
}

}  // namespace movra
