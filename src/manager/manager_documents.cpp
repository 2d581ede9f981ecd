#include <algorithm>
#include <utility>

#include "host/packets.h"
#include "manager/manager.h"
#include "platform/clock.h"
#include "xml/element.h"
#include "xml/safe_file.h"

namespace movra {
namespace {

// The version of the host's plug-in interface.
constexpr const char* kModuleVersion = "26.0.6.0";

// One less than there are slots: a ChannelID cannot name device 256.
constexpr int kMaxDevices = 255;

// The children of that name that are meant for this plug-in.
std::vector<const TiXmlElement*> OwnSections(const TiXmlElement* parent, const char* name) {
  auto sections = Children(parent, name);
  std::erase_if(sections, [](const TiXmlElement* section) {
    return IntAttribute<uint32_t>(section, "ID") != GetPluginInstance()->GetPluginID();
  });
  return sections;
}

// 0 if the element has no Number that fits a slot.
uint32_t DeviceNumber(const TiXmlElement* element) {
  const int number = IntAttribute(element, "Number").value_or(0);
  return number > 0 && static_cast<uint32_t>(number) <= ipManager::kSlots ? number : 0;
}

// Whether the element set it.
bool TakeSecondsPerConnect(const TiXmlElement* element) {
  const auto pace = IntAttribute(element, "SecondsPerConnect");
  if (pace) GetPluginInstance()->SecondsPerConnect = *pace;
  return pace.has_value();
}

std::string CompactText(const TiXmlElement& element) {
  TiXmlPrinter printer;
  printer.SetIndent("");
  printer.SetLineBreak("");
  element.Accept(&printer);
  return printer.Str();
}

TiXmlElement& StartFullDocument(XmlDocument& document) {
  TiXmlElement& root = document.StartWithRoot(kRootElement);
  SetAttributes(root, {{"Delta", 0}});
  return root;
}

}  // namespace

template <typename Action>
void ipManager::ForEachAddressed(const TiXmlElement* section, Action action) const {
  for (const TiXmlElement* element : Children(section, "Device")) {
    if (ipDevice* device = GetDevice(DeviceNumber(element))) action(*element, *device);
  }
}

void ipManager::ApplyConfiguration(const XmlDocument& document, bool fromFile) {
  if (ApplyChanges(document, fromFile)) PublishDevices();
}

bool ipManager::ApplyChanges(const XmlDocument& document, bool fromFile) {
  if (document.Error()) {
    HostLog(LogError, "config xml document error %s", document.ErrorDesc());
    return false;
  }
  const TiXmlElement* root = Child(&document, kRootElement);
  if (!fromFile) {
    const auto delta = IntAttribute(root, "Delta");
    if (!delta) return false;
    if (*delta == 0) {
      ApplyGlobals(Child(Child(Child(root, "Servers"), "Server"), "Globals"));
      return false;
    }
  }

  bool changed = false;
  std::set<uint32_t> created;
  if (!fromFile && fileUnread) ++hostDocuments;
  for (const TiXmlElement* section : OwnSections(root, "Devices")) {
    if (fromFile && instance.SupportsSecondsPerConnect() && !paceFromHost) {
      TakeSecondsPerConnect(section);
    }
    for (const TiXmlElement* element : Children(section, "Device")) {
      changed |= ApplyDeviceElement(*element, fromFile, created);
    }
  }
  for (const TiXmlElement* section : OwnSections(root, "Analytics")) {
    for (const TiXmlElement* element : Children(section, "Device")) {
      const uint32_t number = DeviceNumber(element);
      if (number == 0 || (fromFile && namedByHost.contains(number))) continue;
      // Had the file been read, the device would be there for it.
      if (!fromFile && fileUnread) NoteHostChange(*element, number, true, false);
      if (ipDevice* device = GetDevice(number)) {
        changed |= device->ApplyAnalytics(*element, fromFile || created.contains(number));
      }
    }
  }
  return changed;
}

bool ipManager::ApplyDeviceElement(const TiXmlElement& element, bool fromFile,
                                   std::set<uint32_t>& created) {
  const uint32_t number = DeviceNumber(&element);
  if (number == 0) return false;
  // The host was told of its own change, which is newer than the file.
  if (fromFile && namedByHost.contains(number)) return false;
  const char* address = element.Attribute("ipAddress");
  const bool removal = address && !*address;
  if (!fromFile && fileUnread) NoteHostChange(element, number, false, removal);
  if (removal) return RemoveDevice(number);

  auto& device = devices[number - 1];
  const bool isNew = !device;
  if (isNew) {
    device = instance.CreateDevice(number);
    if (!device) return false;
    device->mode = fromFile ? ConfigMode::FromFile : ConfigMode::FromHost;
    created.insert(number);
  }
  return device->ApplyConfig(element, isNew || fromFile).changed;
}

bool ipManager::RemoveDevice(uint32_t number) {
  auto& device = devices[number - 1];
  if (!device) return false;
  if (const std::string key = device->GetAddressKey(); !key.empty()) {
    RemoveAddressEntry(key, device->GetAddressIndex());
  }
  instance.OnDeviceRemoved(number);
  device.reset();
  return true;
}

void ipManager::NoteHostChange(const TiXmlElement& element, uint32_t number, bool analytics,
                               bool removal) {
  namedByHost.insert(number);
  if (hostOnly.contains(number)) return;
  // Nothing of the file's device is left for the host's later changes to go over.
  if (removal) return GiveUpHostChanges(number);
  std::string text = CompactText(element);
  // Many small elements cost more than their text.
  const size_t bytes = sizeof(HostChange) + text.size();
  hostChangeBytes[number - 1] += bytes;
  hostChangeTotal += bytes;
  hostChanges.push_back({.document = hostDocuments,
                         .number = number,
                         .analytics = analytics,
                         .text = std::move(text)});
  while (hostChangeTotal > kMaxHostChangeBytes) {
    const auto heaviest = std::ranges::max_element(hostChangeBytes) - hostChangeBytes.begin();
    const auto given = static_cast<uint32_t>(heaviest + 1);
    GiveUpHostChanges(given);
    HostLog(LogWarning,
            "The host's changes since the configuration file %s could not be read take more than "
            "%zu bytes; device %u, which has the most of them, stays as the host has it once the "
            "file reads, without the settings that the file holds for it",
            instance.GetConfigFileName(), kMaxHostChangeBytes, given);
  }
}

void ipManager::GiveUpHostChanges(uint32_t number) {
  hostOnly.insert(number);
  std::erase_if(hostChanges,
                [number](const HostChange& change) { return change.number == number; });
  hostChangeTotal -= std::exchange(hostChangeBytes[number - 1], 0);
}

void ipManager::ForgetHostChanges() {
  hostChanges = {};
  hostChangeBytes = {};
  hostChangeTotal = 0;
  namedByHost.clear();
  hostOnly.clear();
}

void ipManager::ApplyLateFile(const XmlDocument& document) {
  // A device that the host made from its defaults, or changed, is made anew from the file, so that
  // what the host's elements leave out is as the file has it.
  std::set<uint32_t> remade;
  for (const TiXmlElement* section : OwnSections(Child(&document, kRootElement), "Devices")) {
    for (const TiXmlElement* element : Children(section, "Device")) {
      const uint32_t number = DeviceNumber(element);
      if (namedByHost.contains(number) && !hostOnly.contains(number)) remade.insert(number);
    }
  }
  for (const uint32_t number : remade) {
    RemoveDevice(number);
    namedByHost.erase(number);
  }
  ApplyChanges(document, true);

  std::set<uint32_t> created;
  uint64_t hostDocument = 0;
  for (const HostChange& change : hostChanges) {
    if (!remade.contains(change.number)) continue;
    if (change.document != hostDocument) {
      hostDocument = change.document;
      created.clear();
    }
    XmlDocument parsed;
    const TiXmlElement* element = parsed.ParseText(change.text) ? parsed.RootElement() : nullptr;
    if (!element) continue;
    if (!change.analytics) {
      ApplyDeviceElement(*element, false, created);
    } else if (ipDevice* device = GetDevice(change.number)) {
      device->ApplyAnalytics(*element, created.contains(change.number));
    }
  }
}

void ipManager::ApplyGlobals(const TiXmlElement* globals) {
  const char* server = TextAttribute(globals, "IPCameraNTPAddress");
  if (server && instance.IPCameraNTPAddress != server) {
    instance.IPCameraNTPAddress = server;
    ForEachDevice([](ipDevice& device) { device.SyncClock(); });
  }
  paceFromHost |= TakeSecondsPerConnect(globals) && fileUnread;
}

void ipManager::HandleCommands(const XmlDocument& document) {
  if (document.Error()) {
    HostLog(LogError, "write xml document error %s", document.ErrorDesc());
    return;
  }
  const auto handleDevicesOf = [this](const TiXmlElement* parent) {
    for (const TiXmlElement* section : OwnSections(parent, "Devices")) {
      ForEachAddressed(section, [](const TiXmlElement& element, ipDevice& device) {
        device.HandleCommand(element);
      });
    }
  };
  const TiXmlElement* root = Child(&document, kRootElement);
  if (instance.GetPTZFormat() != 0) {
    for (const TiXmlElement* ptz : OwnSections(root, "PTZ")) handleDevicesOf(ptz);
  }
  handleDevicesOf(root);
  for (const TiXmlElement* section : Children(root, "WebServices")) {
    ForEachAddressed(section, [](const TiXmlElement& element, ipDevice& device) {
      device.HandleWebServices(element);
    });
  }
}

void ipManager::PublishModule() {
  XmlDocument document;
  AddChild(
      AddChild(StartFullDocument(document), "Modules"), "Module",
      {{"Name", instance.GetName()}, {"ID", instance.GetPluginID()}, {"Version", kModuleVersion}});
  SendXmlDocument(document, PacketDocument);
}

void ipManager::PublishDevices() {
  publishDue = false;
  const auto document = std::make_shared<XmlDocument>();
  TiXmlElement& root = StartFullDocument(*document);
  TiXmlElement& list = AddChild(root, "Devices");
  WriteCapabilities(list);
  ForEachDevice([&](ipDevice& device) { device.WriteStatus(list); });
  if (instance.SupportsAnalytics()) {
    TiXmlElement& analytics = AddChild(root, "Analytics", {{"ID", instance.GetPluginID()}});
    ForEachDevice([&](ipDevice& device) { device.WriteAnalytics(analytics); });
  }
  // The host is told of the list also when the file cannot hold it yet: SaveUnsaved() logs why,
  // and tries again.
  unsaved = document;
  SaveUnsaved();
  SendXmlDocument(*document, PacketDocument);
}

bool ipManager::LoadFile() {
  const char* name = instance.GetConfigFileName();
  lastLoadAttempt = GetClock().Steady();
  XmlDocument document;
  LoadFailure failure;
  const bool loaded = LoadXmlFileSafe(document, name, &failure);
  if (!loaded && failure.unread) {
    if (!fileUnread) {
      HostLog(LogError,
              "The configuration file %s could not be read (%s); starting without its devices, "
              "and it is read again at most once in SecondsPerConnect, or in a second if that is "
              "shorter, and not saved over until then",
              name, failure.reason.c_str());
    }
    fileUnread = true;
    return false;
  }
  // A read after the start finds the host's devices running, which stay. The publish that follows
  // it shows them together with the file's.
  const bool late = fileUnread;
  if (late && loaded) HostLog(LogInfo, "The configuration file %s was read", name);
  fileUnread = false;
  if (loaded && late) {
    ApplyLateFile(document);
  } else if (loaded) {
    ApplyConfiguration(document, true);
  }
  ForgetHostChanges();
  paceFromHost = false;
  if (failure.damaged) KeepDamagedFile(failure.reason, late);
  return loaded;
}

void ipManager::KeepDamagedFile(const std::string& reason, bool late) {
  const char* name = instance.GetConfigFileName();
  const char* devices =
      late ? "going on with the devices that the host gave meanwhile" : "starting without devices";
  if (const KeptCopy copy = TryToKeepDamagedFile(); fileToKeep) {
    HostLog(LogError,
            "The configuration file %s could not be loaded (%s), and keeping it as %s failed (%s); "
            "%s, and it is not saved over until a copy is kept",
            name, reason.c_str(), copy.name.c_str(), copy.failure.c_str(), devices);
  } else {
    HostLog(LogError, "The configuration file %s could not be loaded (%s) and %s %s; %s", name,
            reason.c_str(), copy.earlier ? "is already kept as" : "was kept as", copy.name.c_str(),
            devices);
  }
}

void ipManager::SaveIfDue() {
  // A load blocks the loop too, and one that failed mostly fails again.
  if (fileUnread && PaceAllows(lastLoadAttempt) && LoadFile()) PublishDevices();
  SaveUnsaved();
}

bool ipManager::PaceAllows(std::chrono::nanoseconds since) const {
  const std::chrono::seconds pause(std::max(instance.SecondsPerConnect, 1));
  return GetClock().Steady() - since >= pause;
}

void ipManager::SaveUnsaved() {
  if (!unsaved || fileUnread) return;
  // A save blocks the loop, and one that failed, as without descriptors or on a full disk, mostly
  // fails again.
  if (saveFailing && !PaceAllows(lastSaveAttempt)) return;
  lastSaveAttempt = GetClock().Steady();
  saveFailing = true;
  if (!MayReplaceFile()) return;
  const char* name = instance.GetConfigFileName();
  if (!SaveXmlFileSafe(*unsaved, name)) {
    if (saveFailure != unsaved->ErrorDesc()) {
      saveFailure = unsaved->ErrorDesc();
      HostLog(LogError,
              "The configuration file %s could not be saved (%s); the save is tried again at most "
              "once in SecondsPerConnect, or in a second if that is shorter",
              name, saveFailure.c_str());
    }
    return;
  }
  if (!saveFailure.empty()) HostLog(LogInfo, "The configuration file %s was saved", name);
  saveFailing = false;
  saveFailure.clear();
  unsaved.reset();
}

bool ipManager::MayReplaceFile() {
  if (!fileToKeep) return true;
  // The failure was told at Open(), and the copy is tried again with each save.
  if (const KeptCopy copy = TryToKeepDamagedFile(); !fileToKeep && !copy.name.empty()) {
    HostLog(LogError, "The damaged configuration file %s %s %s", instance.GetConfigFileName(),
            copy.earlier ? "is already kept as" : "was kept as", copy.name.c_str());
  }
  return !fileToKeep;
}

KeptCopy ipManager::TryToKeepDamagedFile() {
  lastSaveAttempt = GetClock().Steady();
  KeptCopy copy = movra::KeepDamagedFile(instance.GetConfigFileName());
  fileToKeep = !copy.failure.empty();
  saveFailing |= fileToKeep;
  return copy;
}

void ipManager::WriteCapabilities(TiXmlElement& element) const {
  SetAttributes(element, {{"ID", instance.GetPluginID()},
                          {"Description", instance.GetDescription()},
                          {"MaxDevices", kMaxDevices},
                          {"DefaultUsername", instance.GetDefaultUsername()},
                          {"DefaultPassword", instance.GetDefaultPassword()},
                          {"SupportsInitialInfo", instance.GetSupportsInitialInfo()},
                          {"SupportsSerialPTZ", instance.GetSupportsSerialPTZ()},
                          {"SupportsCertValidation", instance.SupportsCertValidation()}});
  instance.AddHttpConfigOptions(element);
  if (instance.SupportsMetadata()) SetAttributes(element, {{"SupportsMetadata", 1}});
  if (instance.SupportsSecondsPerConnect()) {
    SetAttributes(element, {{"SecondsPerConnect", instance.SecondsPerConnect}});
  }
  if (const uint16_t port = instance.GetDefaultPort())
    SetAttributes(element, {{"DefaultPort", port}});

  for (uint32_t i = 0; i < instance.GetOEMCount(); ++i) {
    AddChild(element, "OEM",
             {{"Description", instance.GetOEMDescription(i, "")},
              {"DefaultUsername", instance.GetOEMDefaultUsername(i, "")},
              {"DefaultPassword", instance.GetOEMDefaultPassword(i, "")},
              {"SupportsInitialInfo", instance.GetOEMSupportsInitialInfo(i, "-1")}});
  }
}

}  // namespace movra
