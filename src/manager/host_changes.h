#pragma once

#include <tinyxml.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace movra {

// What the host changes while the configuration file cannot be read yet. The host was told of its
// own changes, which are newer than the file, so once the file reads they go over the file's
// devices as if it had been read at the start. Until then the host's Device elements are kept as
// they came, up to kMaxBytes.
class HostChanges {
 public:
  static constexpr uint32_t kSlots = 256;
  static constexpr size_t kMaxBytes = 4 * 1024 * 1024;

  // From a read that failed for a reason that may pass, until Forget().
  bool FileUnread() const { return fileUnread; }
  void NoteFileUnread() { fileUnread = true; }

  // While the file is unread, keeps a Device element of a host document, of the Devices section or
  // the Analytics one. `sent` when it went to a device that was there, which then sent the camera
  // what it changes. A removal, and a device whose changes no longer fit, give its changes up.
  void Note(const TiXmlElement& element, uint32_t number, bool analytics, bool removal, bool sent);

  // While the file is unread, the host's SecondsPerConnect wins over the file's.
  void NotePace() { paceFromHost |= fileUnread; }
  bool PaceFromHost() const { return paceFromHost; }

  // The device stays as the host has it once the file reads, without the file's settings for it.
  void GiveUp(uint32_t number);

  // The file has been read, or there is none to read: nothing is kept any more.
  void Forget();

  // Whether a host document named the device while the file was unread, and whether its settings
  // in the file are then to be taken with the host's changes over them.
  bool Named(uint32_t number) const { return named.contains(number); }
  bool LaidOver(uint32_t number) const { return Named(number) && !hostOnly.contains(number); }

  // `settings` with the host's kept elements of the device over it, in the order in which they
  // came: within an element the host's attributes win, and an element that a device takes whole,
  // such as a schedule or the presets, is replaced whole. Over an empty element, this gives all
  // that the host changed.
  void LayOver(TiXmlElement& settings, uint32_t number, bool analytics) const;
  // The same with only the elements that were sent.
  void LaySentOver(TiXmlElement& settings, uint32_t number, bool analytics) const;

 private:
  struct Change {
    uint32_t number;
    bool analytics;
    bool sent;
    std::string text;  // the element
  };

  void LayOver(TiXmlElement& settings, uint32_t number, bool analytics, bool sentOnly) const;

  bool fileUnread = false;
  std::vector<Change> changes;
  std::array<size_t, kSlots> bytes{};  // by slot
  size_t totalBytes = 0;
  std::set<uint32_t> named;
  std::set<uint32_t> hostOnly;  // removed by the host, or given up past kMaxBytes
  bool paceFromHost = false;
};

// `settings` with `change` over it, as a device takes a change of its element: within an element
// the change's attributes win, and an element that a device takes whole is replaced whole.
void LayElementOver(TiXmlElement& settings, const TiXmlElement& change);

// What of `settings` differs from `status`, the device's own element as it stands: each attribute
// of another value, and each element that the device takes whole and that is not the same. Values
// that are taken together stay together: a device's address, port, user, password and Enabled, as
// any of them reconnects the camera, and a channel's width and height. The Numbers that name what
// the rest belongs to stay. False, with `difference` holding only those, if nothing differs.
bool Difference(const TiXmlElement& settings, const TiXmlElement* status, TiXmlElement& difference);

}  // namespace movra
