#pragma once

#include <tinyxml.h>

#include <cstdint>
#include <string>

#include "platform/bytes.h"
#include "platform/datetime.h"
#include "platform/fd_set.h"

namespace movra {

// What applying a setting calls for.
struct SettingResult {
  SettingResult& operator|=(SettingResult other) {
    changed |= other.changed;
    restart |= other.restart;
    return *this;
  }
  bool operator==(const SettingResult&) const = default;

  bool changed = false;  // publish the devices document again
  bool restart = false;  // close the video inputs, which then reopen
};

// Where a device's first configuration came from.
struct ConfigMode {
  enum { FromFile = 0, FromHost = 2 } mode = FromFile;
};

// One camera as the manager sees it. Only the worker thread uses a device, apart from the host's
// call of Open before the loop starts.
class ipDevice : public ConfigMode {
 public:
  explicit ipDevice(uint32_t number) : Number(number) {}
  virtual ~ipDevice() = default;
  ipDevice(const ipDevice&) = delete;
  ipDevice& operator=(const ipDevice&) = delete;

  // Once in each pass, in this order. True asks for the devices document to be published.
  virtual int FillFdSets(FdSets& sets) = 0;
  virtual bool ServiceFdSets(const FdSets& sets) = 0;
  virtual void OnTimer(UnixStamp time) = 0;

  // Appends the device's own element.
  virtual void WriteStatus(TiXmlElement& devices) = 0;

  // Each takes the device's element of a document. `first` marks the configuration that the device
  // was created with, which pushes no setting to the camera.
  virtual SettingResult ApplyConfig(const TiXmlElement& element, bool first) = 0;
  virtual void HandleCommand(const TiXmlElement& element) = 0;
  virtual void HandleWebServices(const TiXmlElement&) {}

  // True if anything changed.
  virtual bool ApplyAnalytics(const TiXmlElement&, bool /*first*/) { return false; }
  virtual void WriteAnalytics(TiXmlElement& /*analytics*/) {}

  // Raw data that the host wrote to this device, valid during the call.
  virtual void OnHostData(ByteSpan, uint8_t /*channel*/) {}

  // The plug-in's NTP server address has changed.
  virtual void SyncClock() = 0;

  // The device's entry in the manager's address map; an empty key if it has none.
  virtual std::string GetAddressKey() const { return {}; }
  virtual uint8_t GetAddressIndex() const { return 0; }

  const uint32_t Number;  // 1 to 256

  // What the camera says of itself; empty until it has.
  std::string Serial;
  std::string Firmware;
  std::string Name;  // the model

 protected:
  void ClearIdentity() {
    Serial.clear();
    Firmware.clear();
    Name.clear();
  }
};

}  // namespace movra
