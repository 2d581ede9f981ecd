#pragma once

#include "device/base_input.h"
#include "rtsp/rtsp_socket.h"

namespace movra {

// A video input fed by an RTSP session: one object is both. A derived class decides in Open() what
// to connect to, and passes the frames on. A stream that was delivering video reopens at once after
// a close, if it has not done so in the last SecondsPerConnect; any other waits for
// SecondsPerConnect from the last attempt.
class RTSPInput : public BaseInput, public RTSPSocket {
 public:
  RTSPInput(uint32_t channel, BaseDevice& device);

  // Each of these serves both bases.
  int FillFdSets(FdSets& sets) override { return RTSPSocket::FillFdSets(sets); }
  bool ServiceFdSets(const FdSets& sets) override { return RTSPSocket::ServiceFdSets(sets); }
  void Open() override = 0;
  void Close() override { BaseSocket::Close(); }
  bool IsEnabled() const override { return BaseSocket::IsEnabled(); }
  void SetEnabled(bool enable) override { BaseSocket::SetEnabled(enable); }
  bool IsConnected() override { return RTSPSocket::IsConnected(); }

  bool IsConnectDue() override { return IsAttemptDue(); }
  void ResetConnectTimer() override { lastOpenAttempt = 0; }

  // Uses the device's current address and credentials. The port is the derived class's to set.
  void Connect(const RTSPConnectionInfo* info) override;

 protected:
  void CopyConnectionSettings(Endpoint& socket) const;
  void OnClosing() override;
};

}  // namespace movra
