#include "exports.h"

#include <cxxabi.h>

#include <mutex>
#include <thread>
#include <utility>

#include "host/packets.h"
#include "manager/manager.h"

using namespace movra;

namespace {

constexpr size_t kStalledAbove = 4000;

// Each call holds a reference to the manager for as long as it runs. The slot is not destroyed at
// exit: a host that exits without Unload may be in no state to receive the manager's last packets.
std::mutex managerMutex;
constinit std::shared_ptr<ipManager>* managerSlot = nullptr;
std::atomic_flag stallReported;

std::shared_ptr<ipManager> CurrentManager() {
  const std::lock_guard lock(managerMutex);
  return managerSlot ? *managerSlot : nullptr;
}

// No exception may reach the host.
template <typename Body>
int32_t Export(Body body) {
  try {
    body();
  } catch (const abi::__forced_unwind&) {
    throw;  // the host is cancelling its thread, and stopping that would abort the process
  } catch (const std::exception& error) {
    HostLog(LogCritical, "Plug-in call failed due to %s", error.what());
  } catch (...) {
    HostLog(LogCritical, "Plug-in call failed due to an unknown exception");
  }
  return 0;
}

// True if the buffer was taken.
bool Post(MsgId id, const uint8_t* data, uint32_t length, ChannelID address) {
  const auto manager = CurrentManager();
  if (!manager || !data || length == 0 ||
      !manager->post(std::make_unique<Msg>(id, ByteSpan(data, length), address))) {
    return false;
  }
  if (manager->get_count() > kStalledAbove && !stallReported.test_and_set()) {
    HostLog(LogCritical, "The plug-in appears to have stalled.");
  }
  return true;
}

}  // namespace

int32_t Load(const HostInfo* host, PluginInfo* info) {
  return Export([&] {
    if (!host || !info) return;
    SetHostCallback(host->callback);
    const ipPluginInstance& instance = *GetPluginInstance();
    info->pluginId = instance.GetPluginID();
    info->videoFormats = instance.GetVideoFormats();
    info->extraFormats = instance.GetExtraFormats();
    info->commandFormat = kFormatCommandXml;
    info->ptzFormat = instance.GetPTZFormat();
    info->switches[0] = info->switches[1] = 1;

    const std::lock_guard lock(managerMutex);
    if (!managerSlot) managerSlot = new std::shared_ptr(std::make_shared<ipManager>());
  });
}

int32_t Open() {
  return Export([] {
    if (const auto manager = CurrentManager()) manager->Open();
  });
}

int32_t Read() {
  return Export([] {
    const auto manager = CurrentManager();
    if (!manager) return;
    try {
      manager->Run();
      HostLog(LogDebug, "Plug-in Read thread exiting.");
    } catch (const std::exception& error) {
      HostLog(LogCritical, "Plug-in Read thread exiting due to %s", error.what());
    }
  });
}

int32_t Write(const WriteRequest* request, WriteResult* result) {
  return Export([&] {
    if (!request || !result) return;
    const uint32_t pluginId = GetPluginInstance()->GetPluginID();
    const auto address = static_cast<ChannelID>(request->address);
    const bool foreignDevice = DeviceOf(address) != 0 && (address & kPluginBits) != pluginId;
    if (request->address == pluginId || foreignDevice) return;
    if (Post(MsgWrite, request->data, request->length, address)) result->taken = 1;
  });
}

int32_t IOCTL(const IoctlRequest* request, IoctlResult* result) {
  return Export([&] {
    if (!request || !result || request->code != kIoctlConfigure) return;
    if (Post(MsgIoctl, request->data, request->length, 0)) result->taken = 1;
  });
}

int32_t Close() {
  return Export([] {
    if (const auto manager = CurrentManager()) manager->Close();
  });
}

int32_t Unload() {
  return Export([] {
    std::unique_ptr<std::shared_ptr<ipManager>> slot;
    {
      const std::lock_guard lock(managerMutex);
      slot.reset(std::exchange(managerSlot, nullptr));
    }
    if (slot) {
      // Threads that were waiting on the full queue may still be on their way out.
      (*slot)->Stop();
      while (slot->use_count() > 1) std::this_thread::yield();
      slot.reset();
    }
    GetPluginInstance()->OnUnload();
  });
}
