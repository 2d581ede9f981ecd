/*
 * Drives a plug-in through its exported functions and passes on the packets it sends back.
 * Requests and results are plain records whose fields sit at fixed byte offsets. The plug-in's
 * callback carries no context, so it finds the one live host through a global pointer. Each
 * document goes out as a copy on loan, which ends when the plug-in refuses it or hands it back,
 * possibly on another thread; a mutex guards that account.
 */
#include "tools/host/host.h"

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <utility>

namespace movra::standin {
namespace {

// Byte offsets into the records that pass between host and plug-in. The two Taken fields belong to
// result records.
constexpr size_t kHostInfoCallback = 16;
constexpr size_t kWriteLength = 16;
constexpr size_t kWriteData = 24;
constexpr size_t kWriteAddress = 32;
constexpr size_t kWriteTaken = 28;
constexpr size_t kIoctlCode = 8;
constexpr size_t kIoctlLength = 24;
constexpr size_t kIoctlData = 32;
constexpr size_t kIoctlTaken = 16;

// Large enough for each argument of the exports but the load record.
using Argument = Record<64>;

std::atomic<Host*> liveHost;

}  // namespace

Host::Host(const std::string& libraryPath, Handler handler, Frames frames)
    : library(dlopen(libraryPath.c_str(), RTLD_NOW | RTLD_LOCAL)),
      handler(std::move(handler)),
      frames(frames) {
  if (!library) throw std::runtime_error(std::string("cannot load ") + dlerror());
  const auto find = [&]<typename Function>(Function& function, const char* name) {
    function = reinterpret_cast<Function>(dlsym(library.get(), name));
    if (!function) throw std::runtime_error(libraryPath + " does not export " + name);
  };
  find(exports.load, "Load");
  find(exports.unload, "Unload");
  find(exports.open, "Open");
  find(exports.close, "Close");
  find(exports.read, "Read");
  find(exports.write, "Write");
  find(exports.ioctl, "IOCTL");
  // Comes last, because a constructor that throws runs no destructor to clear liveHost.
  GoLive();
}

Host::Host(const Exports& exports, Handler handler, Frames frames)
    : exports(exports), handler(std::move(handler)), frames(frames) {
  GoLive();
}

Host::~Host() {
  // Reading can have started without Open(), and destroying a thread that is still joinable would
  // end the program.
  if (opened || reader.joinable()) Close();
  if (loaded) Unload();
  // The library's static destructors may still send packets.
  library.reset();
  liveHost = nullptr;
}

void Host::Load() {
  Argument hostInfo;
  hostInfo.Set(kHostInfoCallback, &Callback);
  pluginInfo.bytes.fill(kUntouched);
  exports.load(&hostInfo, &pluginInfo);
  loaded = true;
}

void Host::Open() {
  exports.open();
  opened = true;
}

void Host::StartReading() { reader = std::thread(exports.read); }

void Host::Start() {
  Load();
  Open();
  StartReading();
}

void Host::Close() {
  exports.close();
  if (reader.joinable()) reader.join();
  opened = false;
}

void Host::Unload() {
  exports.unload();
  loaded = false;
}

bool Host::Configure(std::string_view xml, uint32_t requestCode) {
  // On loan before the call, since the buffer may be handed back before the export returns.
  const void* buffer = Lend(xml);
  Argument request, result;
  request.Set(kIoctlCode, requestCode);
  request.Set(kIoctlLength, static_cast<uint32_t>(xml.size()));
  request.Set(kIoctlData, buffer);
  exports.ioctl(&request, &result);
  const bool taken = result.Get<uint32_t>(kIoctlTaken) == 1;
  // A refused buffer stays with the host, which has to end the loan itself.
  if (!taken) TakeBack(buffer);
  return taken;
}

bool Host::Write(std::string_view data, uint64_t address) {
  const void* buffer = Lend(data);
  Argument request, result;
  request.Set(kWriteLength, static_cast<uint32_t>(data.size()));
  request.Set(kWriteData, buffer);
  request.Set(kWriteAddress, address);
  exports.write(&request, &result);
  const bool taken = result.Get<uint32_t>(kWriteTaken) == 1;
  if (!taken) TakeBack(buffer);
  return taken;
}

size_t Host::Outstanding() const {
  const std::lock_guard lock(mutex);
  return loans.size();
}

size_t Host::StrayReleases() const {
  const std::lock_guard lock(mutex);
  return strayReleases;
}

void Host::LibraryCloser::operator()(void* library) const { dlclose(library); }

int32_t Host::Callback(const void* record, void*) {
  Host* host = liveHost;
  if (!host) return 0;
  Packet packet = ReadPacket(record, false);
  // The loan ends before the handler runs. Other packets get their data filled from View(), except
  // frames under Borrow, which are spared the copy.
  if (packet.type == kPacketRelease) {
    host->TakeBack(packet.pointer);
  } else if (!packet.IsFrame() || host->frames == Frames::Copy) {
    packet.data = packet.View();
  }
  if (host->handler) host->handler(packet);
  return 0;
}

void Host::GoLive() {
  Host* none = nullptr;
  // Claims the place only if it is empty, so of two hosts made at once one throws.
  if (!liveHost.compare_exchange_strong(none, this)) {
    throw std::runtime_error("only one host can exist at a time");
  }
}

const void* Host::Lend(std::string_view data) {
  auto copy = std::make_unique<char[]>(data.size());
  std::copy(data.begin(), data.end(), copy.get());
  const void* buffer = copy.get();
  const std::lock_guard lock(mutex);
  loans.emplace(buffer, std::move(copy));
  return buffer;
}

void Host::TakeBack(const void* buffer) {
  const std::lock_guard lock(mutex);
  // Null, an unknown pointer and a second hand-back all miss the map and count as stray.
  if (loans.erase(buffer) == 0) ++strayReleases;
}

}  // namespace movra::standin
