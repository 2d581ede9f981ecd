#include "manager/host_changes.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

#include "host/packets.h"
#include "host/plugin_instance.h"
#include "xml/document.h"
#include "xml/element.h"

namespace movra {
namespace {

std::string CompactText(const TiXmlElement& element) {
  TiXmlPrinter printer;
  printer.SetIndent("");
  printer.SetLineBreak("");
  element.Accept(&printer);
  return printer.Str();
}

// How a device takes an element of its settings: attribute by attribute, like a channel; whole,
// like a schedule, a crop window or the presets; or whole together with the others of its name,
// like the motion windows of a channel, which are set as one list.
enum class Part { kMerged, kWhole, kList };

Part PartOf(const TiXmlElement& parent, const TiXmlElement& child) {
  static constexpr std::string_view kMerged[] = {"Audio",   "Video",        "Codec", "Encoder",
                                                 "Trigger", "PTZ",          "Input", "Output",
                                                 "Channel", "AudioChannel", "Motion"};
  const std::string_view name = child.Value();
  if (name == "Motion" && std::string_view(parent.Value()) == "Channel") return Part::kList;
  return std::ranges::find(kMerged, name) != std::end(kMerged) ? Part::kMerged : Part::kWhole;
}

// What tells the elements of one name apart as a device reads them: the Number of an input, an
// output or a channel, and the Input of presets. Of the others a device reads only the first.
std::optional<int> KeyOf(const TiXmlElement& element) {
  static constexpr std::string_view kNumbered[] = {"Input", "Output", "Channel", "AudioChannel"};
  const std::string_view name = element.Value();
  if (name == "Presets") return IntAttribute(&element, "Input").value_or(0);
  if (std::ranges::find(kNumbered, name) == std::end(kNumbered)) return std::nullopt;
  return IntAttribute(&element, "Number").value_or(-1);
}

// The child of `parent` that stands for `child`, or null.
TiXmlElement* Counterpart(const TiXmlElement* parent, const TiXmlElement& child) {
  const auto key = KeyOf(child);
  for (const TiXmlElement* candidate : Children(parent, child.Value())) {
    if (KeyOf(*candidate) == key) return const_cast<TiXmlElement*>(candidate);
  }
  return nullptr;
}

std::vector<const TiXmlElement*> ChildElements(const TiXmlElement& parent) {
  std::vector<const TiXmlElement*> children;
  for (const TiXmlElement* child = parent.FirstChildElement(); child;
       child = child->NextSiblingElement()) {
    children.push_back(child);
  }
  return children;
}

void RemoveChildren(TiXmlElement& parent, const char* name) {
  while (TiXmlElement* child = parent.FirstChildElement(name)) parent.RemoveChild(child);
}

// Values that a device takes together, and all of which it then takes again.
struct Together {
  const char* element;
  std::initializer_list<const char*> attributes;
};
constexpr Together kTogether[] = {
    {"Device", {"ipAddress", "Port", "username", "password", "Enabled"}},
    {"Channel", {"Width", "Height"}},
};

// A device that is given another address, port, user or password without Enabled is disabled.
bool DisablesDevice(const TiXmlElement& settings, const TiXmlElement& change) {
  if (std::string_view(change.Value()) != "Device" || change.Attribute("Enabled")) return false;
  if (const auto port = IntAttribute(&change, "Port")) {
    if (port != IntAttribute(&settings, "Port")) return true;
  }
  static constexpr const char* kTexts[] = {"ipAddress", "username", "password"};
  return std::ranges::any_of(kTexts, [&](const char* name) {
    const char* value = change.Attribute(name);
    const char* current = settings.Attribute(name);
    return value && (!current || std::strcmp(value, current) != 0);
  });
}

}  // namespace

void LayElementOver(TiXmlElement& settings, const TiXmlElement& change) {
  if (DisablesDevice(settings, change)) settings.SetAttribute("Enabled", "0");
  for (const TiXmlAttribute* attribute = change.FirstAttribute(); attribute;
       attribute = attribute->Next()) {
    settings.SetAttribute(attribute->Name(), attribute->Value());
  }
  std::set<std::string> listed;
  for (const TiXmlElement* child : ChildElements(change)) {
    switch (PartOf(change, *child)) {
      case Part::kMerged:
        if (TiXmlElement* own = Counterpart(&settings, *child)) {
          LayElementOver(*own, *child);
        } else {
          settings.InsertEndChild(*child);
        }
        break;
      case Part::kWhole:
        if (TiXmlElement* own = Counterpart(&settings, *child)) {
          settings.ReplaceChild(own, *child);
        } else {
          settings.InsertEndChild(*child);
        }
        break;
      case Part::kList:
        if (listed.insert(child->Value()).second) RemoveChildren(settings, child->Value());
        settings.InsertEndChild(*child);
        break;
    }
  }
}

namespace {

size_t AttributeCount(const TiXmlElement& element) {
  size_t count = 0;
  for (const TiXmlAttribute* attribute = element.FirstAttribute(); attribute;
       attribute = attribute->Next()) {
    ++count;
  }
  return count;
}

bool SameAttributes(const TiXmlElement& left, const TiXmlElement& right) {
  for (const TiXmlAttribute* attribute = left.FirstAttribute(); attribute;
       attribute = attribute->Next()) {
    const char* value = right.Attribute(attribute->Name());
    if (!value || attribute->ValueStr() != value) return false;
  }
  return AttributeCount(left) == AttributeCount(right);
}

// The same name, attributes in any order, and the same children in the same order.
bool SameNode(const TiXmlNode& left, const TiXmlNode& right) {
  if (left.Type() != right.Type() || left.ValueStr() != right.ValueStr()) return false;
  if (left.ToElement() && !SameAttributes(*left.ToElement(), *right.ToElement())) return false;
  const TiXmlNode* leftChild = left.FirstChild();
  const TiXmlNode* rightChild = right.FirstChild();
  for (; leftChild && rightChild;
       leftChild = leftChild->NextSibling(), rightChild = rightChild->NextSibling()) {
    if (!SameNode(*leftChild, *rightChild)) return false;
  }
  return !leftChild && !rightChild;
}

bool SameList(const TiXmlElement& settings, const TiXmlElement* status, const char* name) {
  const auto wanted = Children(&settings, name);
  const auto current = Children(status, name);
  return std::ranges::equal(
      wanted, current,
      [](const TiXmlElement* left, const TiXmlElement* right) { return SameNode(*left, *right); });
}

}  // namespace

void HostChanges::Note(const TiXmlElement& element, uint32_t number, bool analytics, bool removal,
                       bool sent) {
  if (!fileUnread) return;
  named.insert(number);
  if (hostOnly.contains(number)) return;
  // Nothing of the file's device is left for the host's later changes to go over.
  if (removal) return GiveUp(number);
  std::string text = CompactText(element);
  // Many small elements cost more than their text.
  const size_t size = sizeof(Change) + text.size();
  bytes[number - 1] += size;
  totalBytes += size;
  changes.push_back(
      {.number = number, .analytics = analytics, .sent = sent, .text = std::move(text)});
  while (totalBytes > kMaxBytes) {
    const auto heaviest = std::ranges::max_element(bytes) - bytes.begin();
    const auto given = static_cast<uint32_t>(heaviest + 1);
    GiveUp(given);
    HostLog(LogWarning,
            "The host's changes since the configuration file %s could not be read take more than "
            "%zu bytes; device %u, which has the most of them, stays as the host has it once the "
            "file reads, without the settings that the file holds for it",
            GetPluginInstance()->GetConfigFileName(), kMaxBytes, given);
  }
}

void HostChanges::GiveUp(uint32_t number) {
  hostOnly.insert(number);
  std::erase_if(changes, [number](const Change& change) { return change.number == number; });
  totalBytes -= std::exchange(bytes[number - 1], 0);
}

void HostChanges::Forget() { *this = {}; }

void HostChanges::LayOver(TiXmlElement& settings, uint32_t number, bool analytics) const {
  LayOver(settings, number, analytics, false);
}

void HostChanges::LaySentOver(TiXmlElement& settings, uint32_t number, bool analytics) const {
  LayOver(settings, number, analytics, true);
}

void HostChanges::LayOver(TiXmlElement& settings, uint32_t number, bool analytics,
                          bool sentOnly) const {
  for (const Change& change : changes) {
    if (change.number != number || change.analytics != analytics) continue;
    if (sentOnly && !change.sent) continue;
    XmlDocument parsed;
    if (parsed.ParseText(change.text) && parsed.RootElement()) {
      LayElementOver(settings, *parsed.RootElement());
    }
  }
}

bool Difference(const TiXmlElement& settings, const TiXmlElement* status,
                TiXmlElement& difference) {
  bool differs = false;
  for (const TiXmlAttribute* attribute = settings.FirstAttribute(); attribute;
       attribute = attribute->Next()) {
    const char* current = status ? status->Attribute(attribute->Name()) : nullptr;
    const bool key = std::strcmp(attribute->Name(), "Number") == 0;
    if (key || !current || attribute->ValueStr() != current) {
      difference.SetAttribute(attribute->Name(), attribute->Value());
      differs |= !key;
    }
  }
  for (const auto& [element, attributes] : kTogether) {
    if (settings.ValueStr() != element) continue;
    const bool any = std::ranges::any_of(
        attributes, [&](const char* name) { return difference.Attribute(name) != nullptr; });
    for (const char* name : attributes) {
      if (const char* value = settings.Attribute(name); value && any) {
        difference.SetAttribute(name, value);
      }
    }
  }

  std::set<std::string> listed;
  for (const TiXmlElement* child : ChildElements(settings)) {
    const TiXmlElement* current = Counterpart(status, *child);
    switch (PartOf(settings, *child)) {
      case Part::kMerged: {
        TiXmlElement part(child->Value());
        if (Difference(*child, current, part)) {
          difference.InsertEndChild(part);
          differs = true;
        }
        break;
      }
      case Part::kWhole:
        if (!current || !SameNode(*child, *current)) {
          difference.InsertEndChild(*child);
          differs = true;
        }
        break;
      case Part::kList:
        if (listed.insert(child->Value()).second && !SameList(settings, status, child->Value())) {
          for (const TiXmlElement* each : Children(&settings, child->Value())) {
            difference.InsertEndChild(*each);
          }
          differs = true;
        }
        break;
    }
  }
  return differs;
}

}  // namespace movra
