#pragma once

#include <cstdint>

#include "host/records.h"

// The host calls Load, Open, Read on a thread of its own, Write and IOCTL at any time on any
// thread, Close, and Unload. Each returns 0 whatever happens.
#pragma GCC visibility push(default)
extern "C" {

int32_t Load(const movra::HostInfo* host, movra::PluginInfo* info);
int32_t Open();

// Does all of the plug-in's work, and returns after Close.
int32_t Read();

// Both mark the buffer as taken if they queue it; it comes back in a release packet. They wait
// while the queue is full, and take nothing after Close.
int32_t Write(const movra::WriteRequest* request, movra::WriteResult* result);
int32_t IOCTL(const movra::IoctlRequest* request, movra::IoctlResult* result);

int32_t Close();
int32_t Unload();
}
#pragma GCC visibility pop
