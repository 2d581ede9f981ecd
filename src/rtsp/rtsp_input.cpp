#include "rtsp/rtsp_input.h"

#include "device/device.h"
#include "host/plugin_instance.h"

namespace movra {
namespace {

constexpr uint16_t kRTSPPort = 554;

}  // namespace

RTSPInput::RTSPInput(uint32_t channel, BaseDevice& device)
    : BaseInput(device, channel),
      RTSPSocket(kPlaceholderHost, kRTSPPort, GetPluginInstance()->GetDefaultUsername(),
                 GetPluginInstance()->GetDefaultPassword()) {}

void RTSPInput::Connect(const RTSPConnectionInfo* info) {
  CopyConnectionSettings(*this);
  RTSPSocket::Connect(info);
}

void RTSPInput::CopyConnectionSettings(Endpoint& socket) const {
  socket.host = device.GetIpAddress();
  socket.user = device.GetUsername();
  socket.password = device.GetPassword();
}

void RTSPInput::OnClosing() {
  if (receiving) RetryAtOnce();
  ReportVideoLoss();
  RTSPSocket::OnClosing();
}

}  // namespace movra
