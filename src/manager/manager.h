#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <ctime>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>

#include "device/ip_device.h"
#include "host/plugin_instance.h"
#include "host/records.h"
#include "manager/host_changes.h"
#include "platform/message_queue.h"
#include "xml/document.h"
#include "xml/safe_file.h"

namespace movra {

enum MsgId {
  MsgIoctl = 1,    // a configuration document
  MsgWrite = 2,    // a command document, or raw data for one device
  MsgCommand = 3,  // the same
  MsgPublish = 4,  // publish the devices document again
};

// Carries a buffer of the host's to the worker thread.
struct Msg : pt::message {
  Msg(MsgId id, ByteSpan data, ChannelID address) : message(id), data(data), address(address) {}

  ByteSpan data;
  ChannelID address;
};

// Owns the devices and runs the loop that drives them. Host threads only post messages and call
// Close(); the rest belongs to the worker, apart from Open() before the loop starts.
class ipManager : public pt::msgqueue {
 public:
  static constexpr size_t kQueueLimit = 5000;
  static constexpr uint32_t kSlots = 256;
  // How long a pass takes host messages before it serves the sockets.
  static constexpr std::chrono::milliseconds kMessageTime{50};

  ipManager() : msgqueue(kQueueLimit) {}

  // Hands back the buffers of messages that were never handled. Run() must have returned.
  ~ipManager() override;

  // Publishes the module, restores the devices from the configuration file and publishes them. A
  // file that is there but holds no document is copied aside, and logged, before it is saved over.
  // One that could not be read, for a reason that may pass, is logged and neither copied nor saved
  // over until a later pass has read it; SaveIfDue() tries that again.
  void Open();

  // Asks Run() to return, without waiting for it, and refuses all further messages.
  void Close();

  // Close() without the instance's hook.
  void Stop();

  // Makes passes until Close(), and then handles the messages that were taken before it. A
  // standard exception costs only the rest of its pass.
  void Run();

  // Handles the waiting host messages in order until kMessageTime has passed, after at least one;
  // the rest wait for the next pass. Then publishes the devices document once if any asked for it,
  // also when a message threw a standard exception.
  void HandleMessages();

  // One select pass and timer tick, and a read or save of the file that is due again. Returns the
  // time it spent waiting. While HandleMessages() has left host messages waiting, it neither sleeps
  // nor waits for the sockets; while only messages that came meanwhile wait, it sleeps but does not
  // wait.
  std::chrono::nanoseconds Poll();

  // Publishes the devices document if anything changed.
  void ApplyConfiguration(const XmlDocument& document, bool fromFile);
  void HandleCommands(const XmlDocument& document);
  void RouteDeviceData(ByteSpan data, ChannelID address);
  void PublishModule();

  // Also saves the document as the configuration file: at once while saves work, and after a
  // failed save, or while the damaged file could not be copied aside yet, at most once in
  // SecondsPerConnect, or in a second if that is shorter. Poll() makes that later save, also when
  // nothing changes meanwhile. Nothing is saved while the file is still to be read.
  void PublishDevices();

  // Null if there is no device of that Number.
  ipDevice* GetDevice(uint32_t number) const;

  // Which devices share one address.
  void AddAddressEntry(const std::string& key, uint8_t index) { addressMap[key].insert(index); }
  void RemoveAddressEntry(const std::string& key, uint8_t index);
  std::set<uint8_t> GetAddressDevices(const std::string& key) const;

 private:
  void msghandler(pt::message& message) override;

  // Both return whether anything changed. The Number of a new device is added to `created`. From
  // the file, a device that the host named while the file was unread is left to ApplyLateFile().
  bool ApplyDeviceElement(const TiXmlElement& element, bool fromFile, std::set<uint32_t>& created);
  bool RemoveDevice(uint32_t number);
  void ApplyGlobals(const TiXmlElement* globals);
  void WriteCapabilities(TiXmlElement& element) const;
  // ApplyConfiguration() without the publish. Returns whether anything changed.
  bool ApplyChanges(const XmlDocument& document, bool fromFile);

  // Copies the damaged configuration file aside, and logs why it is damaged and where it went.
  // `late` when it is read only after the start, beside the devices that the host gave meanwhile.
  void KeepDamagedFile(const std::string& reason, bool late);

  // Starts the devices of a file that reads only after the start, as at a start. A device that the
  // host named meanwhile takes the file's settings with the host's changes over them, as if the
  // file had been read at the start, where it stands: one that runs is not made anew.
  void ApplyLateFile(const XmlDocument& document);
  void LayHostChangesOver(const TiXmlElement& fileDevice, const TiXmlElement* fileAnalytics,
                          uint32_t number);

  // Applies what of the device's `settings`, or of its analytics, differs from where it stands, so
  // that a value that stays costs nothing, and a camera whose connection and stream settings stay
  // keeps its stream. Without `first`, the host's changes that the device sent as they came count
  // as where it stands.
  void ApplyWhereItDiffers(ipDevice& device, const TiXmlElement& settings, bool analytics,
                           bool first);

  // Reads the configuration file and starts its devices, or copies it aside if it is damaged. While
  // it cannot be read, for a reason that may pass, this logs that once, and `hostChanges` keeps
  // what the host changes meanwhile.
  // Returns whether it read a document.
  bool LoadFile();

  // What a pass does for the file: one more LoadFile() while the file is still to be read, when it
  // is due, at most once in SecondsPerConnect or in a second if that is shorter, then
  // SaveUnsaved().
  void SaveIfDue();

  // Saves `unsaved` if it is due, first copying the damaged file aside if that is still to do, and
  // logs a failure once, until a save works again.
  void SaveUnsaved();

  // Whether a pause of SecondsPerConnect, and of a second at least, has passed since `since`.
  bool PaceAllows(std::chrono::nanoseconds since) const;

  // False while the damaged configuration file cannot be copied aside: it must not be replaced.
  bool MayReplaceFile();

  // One attempt at the copy, which sets `fileToKeep`.
  KeptCopy TryToKeepDamagedFile();

  // Calls `action` with each Device element of `section` that names a device, and that device.
  template <typename Action>
  void ForEachAddressed(const TiXmlElement* section, Action action) const;

  template <typename Action>
  void ForEachDevice(Action action) const {
    for (const auto& device : devices) {
      if (device) action(*device);
    }
  }

  ipPluginInstance& instance = *GetPluginInstance();
  std::atomic<bool> stopping = false;
  bool deviceSeen = false;   // no statistics are logged before
  bool publishDue = false;   // a message asked for the devices document
  bool backlogLeft = false;  // the time limit left some of the messages that waited for the pass
  bool fileToKeep = false;   // the configuration file is damaged, and no copy of it is kept yet
  // While the configuration file could not be read yet, and must not be replaced.
  HostChanges hostChanges;
  std::chrono::nanoseconds lastLoadAttempt{};  // steady time
  // The latest devices document, while the file does not hold it yet.
  std::shared_ptr<XmlDocument> unsaved;
  // A save or copy has failed since the last save that worked: the next waits SecondsPerConnect,
  // and a second at least, after `lastSaveAttempt`.
  bool saveFailing = false;
  std::string saveFailure;                     // the failure last logged
  std::chrono::nanoseconds lastSaveAttempt{};  // steady time
  std::array<std::unique_ptr<ipDevice>, kSlots> devices;
  std::unordered_map<std::string, std::set<uint8_t>> addressMap;
  FdSets sets;
};

}  // namespace movra
