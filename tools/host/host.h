#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "tools/host/packet.h"
#include "tools/host/record.h"

namespace movra::standin {

struct Exports {
  int32_t (*load)(void* hostInfo, void* pluginInfo);
  int32_t (*unload)();
  int32_t (*open)();
  int32_t (*close)();
  int32_t (*read)();
  int32_t (*write)(void* request, void* result);
  int32_t (*ioctl)(void* request, void* result);
};

// With Borrow, a frame's `data` stays empty and the handler looks at Packet::View().
enum class Frames { Copy, Borrow };

// Drives a plug-in as a recording server does. The callback has no context argument, so only one
// Host exists at a time. The steps from Load() to Unload() belong to one thread; Configure(),
// Write() and the counts may be used from any.
class Host {
 public:
  // Gets every packet, on whichever thread sent it. A buffer handed back is already freed.
  using Handler = std::function<void(const Packet&)>;
  using LoadRecord = Record<128>;

  static constexpr uint8_t kUntouched = 0xA5;
  static constexpr uint32_t kConfigureCode = 2;

  // Both throw std::runtime_error with one line that says what is wrong.
  Host(const std::string& libraryPath, Handler handler, Frames frames = Frames::Copy);
  Host(const Exports& exports, Handler handler, Frames frames = Frames::Copy);

  // Closes and unloads if that is still to do.
  ~Host();

  void Load();
  void Open();
  // Calls Read on a thread of its own.
  void StartReading();
  // Load(), Open() and StartReading().
  void Start();
  // Calls Close and waits for Read to return.
  void Close();
  void Unload();

  // What Load filled in. Every other byte is kUntouched.
  const LoadRecord& PluginInfo() const { return pluginInfo; }

  // Lend a copy of the bytes through IOCTL or Write, and return whether the plug-in took it. The
  // copy has no terminating zero and is freed on hand-back, so a sanitizer sees any stray read.
  // They block while the plug-in's queue is full.
  bool Configure(std::string_view xml, uint32_t requestCode = kConfigureCode);
  bool Write(std::string_view data, uint64_t address = 0);

  // Buffers lent and not yet handed back.
  size_t Outstanding() const;
  // Hand-backs of buffers that were not on loan.
  size_t StrayReleases() const;

 private:
  struct LibraryCloser {
    void operator()(void* library) const;
  };

  static int32_t Callback(const void* record, void* unused);
  void GoLive();
  const void* Lend(std::string_view data);
  void TakeBack(const void* buffer);

  std::unique_ptr<void, LibraryCloser> library;
  Exports exports{};
  Handler handler;
  Frames frames;
  LoadRecord pluginInfo;
  bool loaded = false;
  bool opened = false;
  std::thread reader;

  // Never held across an export, which may wait for a thread that is handing a buffer back.
  mutable std::mutex mutex;
  std::map<const void*, std::unique_ptr<char[]>> loans;
  size_t strayReleases = 0;
};

}  // namespace movra::standin
