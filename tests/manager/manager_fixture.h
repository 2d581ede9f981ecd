/*
 * Lets a test drive an ipManager with messages and read back which calls reached its devices.
 * Handle() posts one message, runs HandleMessages() itself and returns what the log then holds;
 * Configure() and Add() build on it with XML that Own() and Root() wrap. The devices come from the
 * createDevice hook as ProbeDevice objects, and they note their calls in the one CallLog that the
 * fixture owns.
 */
#pragma once

#include <gmock/gmock.h>

#include <functional>

#include "manager/manager.h"
#include "support/host_recorder.h"
#include "support/recording_device.h"
#include "support/temp_directory.h"
#include "support/test_clock.h"
#include "support/test_instance.h"
#include "support/xml_query.h"

namespace movra::test {

using Texts = std::vector<std::string>;

// A section of a document that is meant for this plug-in.
inline std::string Own(const std::string& name, const std::string& content) {
  return "<" + name + " ID='3211264'>" + content + "</" + name + ">";
}

inline std::string Root(const std::string& content) {
  return "<nDVR Delta='1'>" + content + "</nDVR>";
}

// Notes what the manager asks of it. An element with a Changed attribute changes it.
class ProbeDevice : public ipDevice {
 public:
  ProbeDevice(uint32_t number, CallLog& log) : ipDevice(number), log(log) {}
  ~ProbeDevice() override { log.Note("Delete", Number); }

  int FillFdSets(FdSets&) override { return descriptor; }
  bool ServiceFdSets(const FdSets&) override {
    log.Note("Service", Number);
    return publish;
  }
  void OnTimer(UnixStamp time) override {
    log.Note("Timer", Number, time.seconds, time.milliseconds);
  }
  void WriteStatus(TiXmlElement& devices) override {
    AddChild(devices, "Device", {{"Number", Number}});
  }
  void WriteAnalytics(TiXmlElement& analytics) override { WriteStatus(analytics); }
  SettingResult ApplyConfig(const TiXmlElement& element, bool first) override {
    log.Note("Config", Number, first ? "first" : "later");
    // Only the presence of the attribute counts, so Changed='0' reports a change too.
    return {.changed = element.Attribute("Changed") != nullptr};
  }
  bool ApplyAnalytics(const TiXmlElement& element, bool first) override {
    log.Note("Analytics", Number, first ? "first" : "later");
    return element.Attribute("Changed") != nullptr;
  }
  void HandleCommand(const TiXmlElement&) override {
    log.Note("Command", Number);
    // An empty std::function would throw when called. The note comes first, so whatever the
    // callback logs stands behind it.
    if (onCommand) onCommand();
  }
  void HandleWebServices(const TiXmlElement&) override { log.Note("WebServices", Number); }
  void OnHostData(ByteSpan data, uint8_t channel) override {
    // The plus makes an int of the uint8_t, which could otherwise be written as a character.
    log.Note("Data", Number, +channel, AsText(data));
  }
  void SyncClock() override { log.Note("SyncClock", Number); }
  // The key is the same for each probe, so only the index tells them apart, and that keeps just
  // the low eight bits: number 257 gives 1.
  std::string GetAddressKey() const override { return "shared"; }
  uint8_t GetAddressIndex() const override { return static_cast<uint8_t>(Number); }

  int descriptor = -1;
  bool publish = false;
  std::function<void()> onCommand;

 private:
  CallLog& log;
};

// A manager whose devices are probes and whose instance is the fixture itself.
class ManagerFixture : public testing::Test, public TestInstance {
 protected:
  ManagerFixture() {
    host.Install();
    createDevice = [this](uint32_t number) { return std::make_unique<ProbeDevice>(number, log); };
  }

  // Returns the calls that the message caused.
  Texts Handle(MsgId id, const std::string& text, ChannelID address = 0) {
    manager.post(std::make_unique<Msg>(id, AsBytes(text), address));
    manager.HandleMessages();
    return log.Take();
  }

  Texts Configure(const std::string& devices) {
    return Handle(MsgIoctl, Root(Own("Devices", devices)));
  }

  ProbeDevice& Add(uint32_t number) {
    Configure("<Device Number='" + std::to_string(number) + "'/>");
    // Configure() has already taken the log, so after this neither log nor host holds traces of
    // the setup.
    host.Clear();
    // The cast holds because createDevice makes nothing but probes.
    return static_cast<ProbeDevice&>(*manager.GetDevice(number));
  }

  TempDirectory directory;
  TestClock clock;
  HostRecorder host;
  CallLog log;
  // Declared behind log and so destroyed before it: a probe that dies with the manager can still
  // note its Delete.
  ipManager manager;
};

}  // namespace movra::test
