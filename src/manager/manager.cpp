#include "manager/manager.h"

#include "host/packets.h"
#include "xml/safe_file.h"

namespace movra {
namespace {

Msg* AsHostMessage(pt::message& message) {
  return message.id >= MsgIoctl && message.id <= MsgPublish ? static_cast<Msg*>(&message) : nullptr;
}

}  // namespace

ipManager::~ipManager() {
  for (auto& device : devices) device.reset();
  // A save that failed may have lacked the descriptors that the devices' sockets held, which are
  // closed now, and no later pass will try it again. A file still to be read stays as it is.
  if (unsaved) {
    saveFailing = false;
    try {
      SaveUnsaved();
    } catch (const std::exception&) {  // it was told when it first failed
    }
  }
  while (const auto message = getmessage()) {
    if (const Msg* msg = AsHostMessage(*message)) ReleaseHostBuffer(msg->data.data());
  }
}

void ipManager::Open() {
  PublishModule();
  instance.OnOpen();
  LoadFile();
  PublishDevices();
}

void ipManager::Close() {
  Stop();
  instance.OnClose();
}

void ipManager::Stop() {
  stopping = true;
  close();
}

void ipManager::msghandler(pt::message& message) {
  const Msg* msg = AsHostMessage(message);
  if (!msg) return defhandler(message);

  const bool forDevice = DeviceOf(msg->address) != 0;
  XmlDocument document;
  {
    // The buffer goes back before the document is acted upon, and also if reading it throws.
    const std::unique_ptr<const uint8_t, decltype(&ReleaseHostBuffer)> borrowed(msg->data.data(),
                                                                                ReleaseHostBuffer);
    if (forDevice) {
      RouteDeviceData(msg->data, msg->address);
    } else {
      document.ParseText(AsText(msg->data));
    }
  }
  // Building, printing and saving the devices document costs the same for one change or many.
  if (msg->id == MsgIoctl) {
    publishDue |= ApplyChanges(document, false);
  } else if (msg->id == MsgPublish) {
    publishDue = true;
  } else if (!forDevice) {
    HandleCommands(document);
  }
}

void ipManager::RouteDeviceData(ByteSpan data, ChannelID address) {
  if (ipDevice* device = GetDevice(DeviceOf(address))) device->OnHostData(data, ChannelOf(address));
}

ipDevice* ipManager::GetDevice(uint32_t number) const {
  return number >= 1 && number <= kSlots ? devices[number - 1].get() : nullptr;
}

void ipManager::RemoveAddressEntry(const std::string& key, uint8_t index) {
  if (const auto entry = addressMap.find(key); entry != addressMap.end())
    entry->second.erase(index);
}

std::set<uint8_t> ipManager::GetAddressDevices(const std::string& key) const {
  const auto entry = addressMap.find(key);
  return entry == addressMap.end() ? std::set<uint8_t>() : entry->second;
}

}  // namespace movra
