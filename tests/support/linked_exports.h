#pragma once

#include "exports.h"
#include "tools/host/host.h"

namespace movra::test {

// For a standin::Host that drives the exports of the test program itself, where a TestClock reaches
// them. The test links movra_exports.
inline standin::Exports LinkedExports() {
  return {
      .load =
          [](void* host, void* info) {
            return Load(static_cast<HostInfo*>(host), static_cast<PluginInfo*>(info));
          },
      .unload = Unload,
      .open = Open,
      .close = Close,
      .read = Read,
      .write =
          [](void* request, void* result) {
            return Write(static_cast<WriteRequest*>(request), static_cast<WriteResult*>(result));
          },
      .ioctl =
          [](void* request, void* result) {
            return IOCTL(static_cast<IoctlRequest*>(request), static_cast<IoctlResult*>(result));
          }};
}

}  // namespace movra::test
