#include <algorithm>
#include <map>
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
  for (const TiXmlElement* section : OwnSections(root, "Devices")) {
    if (fromFile && instance.SupportsSecondsPerConnect() && !hostChanges.PaceFromHost()) {
      TakeSecondsPerConnect(section);
    }
    for (const TiXmlElement* element : Children(section, "Device")) {
      changed |= ApplyDeviceElement(*element, fromFile, created);
    }
  }
  for (const TiXmlElement* section : OwnSections(root, "Analytics")) {
    for (const TiXmlElement* element : Children(section, "Device")) {
      const uint32_t number = DeviceNumber(element);
      if (number == 0 || (fromFile && hostChanges.Named(number))) continue;
      ipDevice* device = GetDevice(number);
      const bool first = fromFile || created.contains(number);
      // Had the file been read, the device would be there for it.
      if (!fromFile) hostChanges.Note(*element, number, true, false, device && !first);
      if (device) changed |= device->ApplyAnalytics(*element, first);
    }
  }
  return changed;
}

bool ipManager::ApplyDeviceElement(const TiXmlElement& element, bool fromFile,
                                   std::set<uint32_t>& created) {
  const uint32_t number = DeviceNumber(&element);
  if (number == 0) return false;
  // The host was told of its own change, which is newer than the file.
  if (fromFile && hostChanges.Named(number)) return false;
  const char* address = element.Attribute("ipAddress");
  const bool removal = address && !*address;
  auto& device = devices[number - 1];
  // A device that is there takes the element with first = false, and sends the camera what it
  // changes.
  if (!fromFile) hostChanges.Note(element, number, false, removal, device != nullptr);
  if (removal) return RemoveDevice(number);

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

void ipManager::ApplyLateFile(const XmlDocument& document) {
  ApplyChanges(document, true);
  // The file's elements of one device, each over the one before it, as a start would apply them.
  const auto elementsOf = [&](const char* section) {
    std::map<uint32_t, TiXmlElement> elements;
    for (const TiXmlElement* own : OwnSections(Child(&document, kRootElement), section)) {
      for (const TiXmlElement* element : Children(own, "Device")) {
        const uint32_t number = DeviceNumber(element);
        if (!hostChanges.LaidOver(number)) continue;
        if (auto [earlier, first] = elements.try_emplace(number, *element); !first) {
          LayElementOver(earlier->second, *element);
        }
      }
    }
    return elements;
  };
  const auto analytics = elementsOf("Analytics");
  for (const auto& [number, element] : elementsOf("Devices")) {
    const auto fileAnalytics = analytics.find(number);
    LayHostChangesOver(element, fileAnalytics == analytics.end() ? nullptr : &fileAnalytics->second,
                       number);
  }
}

void ipManager::LayHostChangesOver(const TiXmlElement& fileDevice,
                                   const TiXmlElement* fileAnalytics, uint32_t number) {
  auto& device = devices[number - 1];
  if (!device) device = instance.CreateDevice(number);
  if (!device) return;
  device->mode = ConfigMode::FromFile;
  // As at a start, the file's settings push nothing to the camera, and the host's changes then
  // push what differs from the camera's own values, but for what the device sent as they came.
  // So mostly what differs is the file's settings that the host left out.
  const auto layOver = [&](const TiXmlElement* file, bool analytics) {
    TiXmlElement settings = file ? *file : TiXmlElement("Device");
    hostChanges.LayOver(settings, number, analytics);
    return settings;
  };
  ApplyWhereItDiffers(*device, layOver(&fileDevice, false), false, true);
  ApplyWhereItDiffers(*device, layOver(nullptr, false), false, false);
  ApplyWhereItDiffers(*device, layOver(fileAnalytics, true), true, true);
  ApplyWhereItDiffers(*device, layOver(nullptr, true), true, false);
}

void ipManager::ApplyWhereItDiffers(ipDevice& device, const TiXmlElement& settings, bool analytics,
                                    bool first) {
  TiXmlElement status(analytics ? "Analytics" : "Devices");
  if (analytics) {
    device.WriteAnalytics(status);
  } else {
    device.WriteStatus(status);
  }
  TiXmlElement* own = status.FirstChildElement();
  if (!first) {
    // What the device sent as the host's change came counts as sent, whatever the camera made of
    // it: a value that it refused or rounded would go again, and one of a stream restart it.
    if (!own) own = &AddChild(status, settings.Value());
    hostChanges.LaySentOver(*own, device.Number, analytics);
  }
  TiXmlElement difference(settings.Value());
  if (!Difference(settings, own, difference)) return;
  if (analytics) {
    device.ApplyAnalytics(difference, first);
  } else {
    device.ApplyConfig(difference, first);
  }
}

void ipManager::ApplyGlobals(const TiXmlElement* globals) {
  const char* server = TextAttribute(globals, "IPCameraNTPAddress");
  if (server && instance.IPCameraNTPAddress != server) {
    instance.IPCameraNTPAddress = server;
    ForEachDevice([](ipDevice& device) { device.SyncClock(); });
  }
  if (TakeSecondsPerConnect(globals)) hostChanges.NotePace();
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
    if (!hostChanges.FileUnread()) {
      HostLog(LogError,
              "The configuration file %s could not be read (%s); starting without its devices, "
              "and it is read again at most once in SecondsPerConnect, or in a second if that is "
              "shorter, and not saved over until then",
              name, failure.reason.c_str());
    }
    hostChanges.NoteFileUnread();
    return false;
  }
  // A read after the start finds the host's devices running, which stay. The publish that follows
  // it shows them together with the file's.
  const bool late = hostChanges.FileUnread();
  if (late && loaded) HostLog(LogInfo, "The configuration file %s was read", name);
  if (loaded && late) {
    ApplyLateFile(document);
  } else if (loaded) {
    ApplyConfiguration(document, true);
  }
  hostChanges.Forget();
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
  if (hostChanges.FileUnread() && PaceAllows(lastLoadAttempt) && LoadFile()) PublishDevices();
  SaveUnsaved();
}

bool ipManager::PaceAllows(std::chrono::nanoseconds since) const {
  const std::chrono::seconds pause(std::max(instance.SecondsPerConnect, 1));
  return GetClock().Steady() - since >= pause;
}

void ipManager::SaveUnsaved() {
  if (!unsaved || hostChanges.FileUnread()) return;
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
