#pragma once

#include "device/device.h"
#include "http/config_socket.h"

namespace movra {

// A device that is configured over HTTP: one object is both the device and its client. A new
// address or credential takes effect with the next request that is queued.
class HTTPConfigDevice : public BaseDevice, public HTTPConfigSocket {
 public:
  // Starts at the placeholder address, port 80 and the plug-in's default credentials.
  HTTPConfigDevice(uint32_t number, HTTPVersion httpVersion);

  using BaseDevice::FillFdSets;
  using BaseDevice::ServiceFdSets;
  int FillConfigFdSets(FdSets& sets) override { return HTTPConfigSocket::FillFdSets(sets); }
  bool ServiceConfigFdSets(const FdSets& sets) override {
    return HTTPConfigSocket::ServiceFdSets(sets);
  }
  void Reconnect() override = 0;
  bool HasPendingRequests() const override { return HTTPConfigSocket::HasPendingRequests(); }
  bool IsConfigIdle() const override { return IsIdle(); }
  void ResetConnectTimer() override { lastOpenAttempt = 0; }

  std::string GetIpAddress() const override { return host; }
  void SetIpAddress(const std::string& address) override { host = address; }
  std::string GetLocalAddress() const override { return localAddress; }
  void SetLocalAddress(const std::string& address) override { localAddress = address; }
  bool IsEnabled() const override { return HTTPConfigSocket::IsEnabled(); }
  void SetEnabled(bool enable) override { HTTPConfigSocket::SetEnabled(enable); }
  std::string GetUsername() const override { return user; }
  void SetUsername(const std::string& text) override { user = text; }
  std::string GetPassword() const override { return password; }
  void SetPassword(const std::string& text) override { password = text; }
  uint16_t GetPort() const override { return port; }
  void SetPort(uint16_t number) override { port = number; }

  // Also forgets what the camera said of itself.
  void Reset() override;
};

}  // namespace movra
