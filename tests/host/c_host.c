/* A host in C that uses only the declarations of docs/host-reference.md, which the test copies into
 * host_reference.h. It loads the library, configures a device before Open, reads until that
 * configuration is published, and checks what the reference says of the records on the way. */
#define _POSIX_C_SOURCE 200809L

#include <dlfcn.h>
#include <pthread.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include "host_reference.h"

/* These checks pin the record layouts at compile time, so a changed field in the reference stops
   the build instead of shifting what the host reads. The extra bytes start at 96, which leaves 224
   - 96 = 128 for them. */
_Static_assert(sizeof(HostPacket) == 224, "HostPacket");
_Static_assert(offsetof(HostPacket, length) == 8 && offsetof(HostPacket, data) == 16, "HostPacket");
_Static_assert(offsetof(HostPacket, address) == 24 && offsetof(HostPacket, type) == 40,
               "HostPacket");
_Static_assert(offsetof(HostPacket, format) == 48 && offsetof(HostPacket, level) == 64,
               "HostPacket");
_Static_assert(offsetof(HostPacket, frameRecordSize) == 56, "HostPacket");
_Static_assert(offsetof(HostPacket, seconds) == 72 && offsetof(HostPacket, milliseconds) == 80,
               "HostPacket");
_Static_assert(offsetof(HostPacket, frameType) == 82 && offsetof(HostPacket, flags) == 83,
               "HostPacket");
_Static_assert(offsetof(HostPacket, extraLength) == 88 && offsetof(HostPacket, extra) == 96,
               "HostPacket");
_Static_assert(offsetof(HostInfo, callback) == 16 && sizeof(HostInfo) == 24, "HostInfo");
_Static_assert(offsetof(PluginInfo, pluginId) == 8 && offsetof(PluginInfo, videoFormats) == 16,
               "PluginInfo");
_Static_assert(offsetof(PluginInfo, extraFormats) == 24, "PluginInfo");
_Static_assert(offsetof(PluginInfo, commandFormat) == 32 && offsetof(PluginInfo, ptzFormat) == 40,
               "PluginInfo");
/* The size is a lower bound: the record has to reach past the two bytes at 98 and 99, and main
   checks that Load leaves the rest alone. */
_Static_assert(offsetof(PluginInfo, switches) == 98 && sizeof(PluginInfo) >= 100, "PluginInfo");
_Static_assert(offsetof(IoctlRequest, code) == 8 && offsetof(IoctlRequest, length) == 24, "Ioctl");
_Static_assert(offsetof(IoctlRequest, data) == 32 && sizeof(IoctlRequest) == 40, "IoctlRequest");
_Static_assert(offsetof(IoctlResult, taken) == 16 && sizeof(IoctlResult) == 20, "IoctlResult");
_Static_assert(offsetof(WriteRequest, length) == 16 && offsetof(WriteRequest, data) == 24, "Write");
_Static_assert(offsetof(WriteRequest, address) == 32 && sizeof(WriteRequest) == 40, "Write");
_Static_assert(offsetof(WriteResult, taken) == 28 && sizeof(WriteResult) == 32, "WriteResult");

/* A filler other than zero, so that a field Load sets to 0, such as extraFormats, differs from one
   it never wrote. */
#define UNTOUCHED 0xA5

/* It says Delta="1", while OnPacket looks for Delta="0", so the host's own text can't be mistaken
   for a published document. The array is static, so the pointer lent to the library stays valid
   until the program ends. */
static const char kConfiguration[] =
    "<nDVR Delta=\"1\"><Devices ID=\"3211264\">"
    "<Device Number=\"1\" Enabled=\"0\" ipAddress=\"127.0.0.1\" Port=\"80\"/>"
    "</Devices></nDVR>";

/* Shared by main and whichever thread runs the callback. The mutex guards it while Read is
   running. */
static struct {
  pthread_mutex_t mutex;
  int failures;
  int documents;   /* of type 256 */
  int modules;     /* of those, the ones with Modules under nDVR */
  int published;   /* devices documents that hold device 1 */
  int releases;    /* of `lent` */
  int badReleases; /* of anything else, or with a length */
  int secondArgument;
  /* Compared by address, so a release of a copy with the same text counts as a bad one. */
  const void* lent;
} seen = {.mutex = PTHREAD_MUTEX_INITIALIZER};

/* Takes no lock, because OnPacket calls it with the mutex held and locking that mutex twice would
   hang. */
static void Check(int condition, const char* what) {
  if (condition) return;
  printf("FAILED: %s\n", what);
  ++seen.failures;
}

/* Sorts packets by type: 512 is a release, and 256 with format 0x1000010 is a document. Other
   packets pass uncounted, though their second argument is still checked. */
static int32_t OnPacket(HostPacket* packet, void* unused) {
  pthread_mutex_lock(&seen.mutex);
  if (unused) ++seen.secondArgument;
  if (packet->type == 512) {
    if (packet->data == seen.lent && packet->length == 0 && packet->format == 0) {
      ++seen.releases;
    } else {
      ++seen.badReleases;
    }
  } else if (packet->type == 256 && packet->format == 0x1000010) {
    char text[4096] = "";
    /* Copies at most 4095 bytes into a zeroed array, so strstr finds a terminating zero even if
       the packet has none. A document of 5000 bytes is searched in its first 4095. */
    memcpy(text, packet->data, packet->length < sizeof text - 1 ? packet->length : sizeof text - 1);
    ++seen.documents;
    if (strstr(text, "<nDVR Delta=\"0\"><Modules>")) {
      ++seen.modules;
      /* The count already includes this document, so 1 means that none came before it. */
      Check(seen.documents == 1, "the module document comes first");
    } else if (strstr(text, "<nDVR Delta=\"0\"><Devices") && strstr(text, "<Device Number=\"1\"")) {
      ++seen.published;
    }
  }
  pthread_mutex_unlock(&seen.mutex);
  return 12345; /* ignored */
}

/* Read's address travels as the thread argument and is cast back here. The thread lasts as long as
   Read does, so the join in main waits for Read to return. */
static void* ReadThread(void* read) {
  ((int32_t(*)(void))read)();
  return NULL;
}

/* Waits up to ten seconds for a devices document that holds device 1. */
static int WaitForPublish(void) {
  /* 1000 rounds of 10 ms make the ten seconds. The lock is dropped before each sleep so that
     OnPacket can get in. */
  for (int i = 0; i < 1000; ++i) {
    pthread_mutex_lock(&seen.mutex);
    const int published = seen.published;
    pthread_mutex_unlock(&seen.mutex);
    if (published) return 1;
    nanosleep(&(struct timespec){.tv_nsec = 10000000}, NULL);
  }
  return 0;
}

/* Reports the `taken` field and ignores the function's own return value. The field starts at 0, so
   a library that writes nothing counts as refusing. The length leaves out the terminating zero. */
static int32_t Configure(int32_t (*ioctlPlugin)(const IoctlRequest*, IoctlResult*), uint32_t code,
                         const char* text) {
  IoctlRequest request = {
      .code = code, .length = (uint32_t)strlen(text), .data = (const uint8_t*)text};
  IoctlResult result = {.taken = 0};
  ioctlPlugin(&request, &result);
  return result.taken;
}

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  /* RTLD_NOW resolves the library's symbols here, so an unresolved function fails the load and not
     a later call. */
  void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    printf("FAILED: %s\n", dlerror());
    return 1;
  }
  int32_t (*loadPlugin)(const HostInfo*, PluginInfo*) =
      (int32_t(*)(const HostInfo*, PluginInfo*))dlsym(library, "Load");
  int32_t (*openPlugin)(void) = (int32_t(*)(void))dlsym(library, "Open");
  void* readPlugin = dlsym(library, "Read");
  int32_t (*ioctlPlugin)(const IoctlRequest*, IoctlResult*) =
      (int32_t(*)(const IoctlRequest*, IoctlResult*))dlsym(library, "IOCTL");
  int32_t (*writePlugin)(const WriteRequest*, WriteResult*) =
      (int32_t(*)(const WriteRequest*, WriteResult*))dlsym(library, "Write");
  int32_t (*closePlugin)(void) = (int32_t(*)(void))dlsym(library, "Close");
  int32_t (*unloadPlugin)(void) = (int32_t(*)(void))dlsym(library, "Unload");
  if (!loadPlugin || !openPlugin || !readPlugin || !ioctlPlugin || !writePlugin || !closePlugin ||
      !unloadPlugin)
    return 1;

  HostInfo host;
  memset(&host, UNTOUCHED, sizeof host);
  host.callback = OnPacket;
  PluginInfo info;
  memset(&info, UNTOUCHED, sizeof info);
  loadPlugin(&host, &info);
  Check(info.pluginId == 0x310000 && info.videoFormats == 0x1000048 && info.extraFormats == 0,
        "the plug-in ID and formats");
  Check(info.commandFormat == 0x2000010 && info.ptzFormat == 0x2000010, "the command formats");
  Check(info.switches[0] == 1 && info.switches[1] == 1, "the bytes at 98 and 99");
  /* Bytes 8 to 47 hold the five fields from pluginId to ptzFormat. With 98 and 99 they are all
     that Load may write, so padding must keep the filler too. */
  for (size_t i = 0; i < sizeof info; ++i) {
    const int written = (i >= 8 && i < 48) || i == 98 || i == 99;
    if (!written) Check(((const uint8_t*)&info)[i] == UNTOUCHED, "the other bytes of PluginInfo");
  }

  Check(!Configure(ioctlPlugin, 3, kConfiguration), "an IOCTL with code 3 is refused");
  /* Before Open, so that it is handled after the restore. */
  pthread_mutex_lock(&seen.mutex);
  /* Set before the call, since the release may arrive as soon as the buffer is taken. The mutex is
     free again by then, because a callback made from inside the call would need it. */
  seen.lent = kConfiguration;
  pthread_mutex_unlock(&seen.mutex);
  Check(Configure(ioctlPlugin, 2, kConfiguration), "an IOCTL with code 2 is taken before Open");

  openPlugin();
  pthread_t reader;
  /* Read gets a thread of its own because main has to go on, watch for the document and call
     Close. */
  if (pthread_create(&reader, NULL, ReadThread, readPlugin) != 0) return 1;
  Check(WaitForPublish(), "the configuration is published");
  /* Close comes before the join, which would otherwise wait for a Read that nobody has told to
     end. */
  closePlugin();
  pthread_join(reader, NULL);

  const char command[] = "<nDVR/>";
  WriteRequest request = {.length = sizeof command - 1, .data = (const uint8_t*)command};
  WriteResult result = {.taken = 0};
  writePlugin(&request, &result);
  Check(!result.taken, "a Write after Close is refused");
  unloadPlugin();

  /* The reader has been joined and the plug-in unloaded, so the totals are read without the lock. */
  Check(seen.secondArgument == 0, "the callback's second argument is null");
  Check(seen.modules == 1, "one module document");
  Check(seen.documents >= 3, "a devices document after Open and one after the configuration");
  /* The same buffer was offered twice, but the refused code 3 must not lead to a release. */
  Check(seen.releases == 1 && seen.badReleases == 0, "one release, of the buffer taken");
  dlclose(library);
  if (seen.failures) return 1;
  printf("The C host saw what the reference describes.\n");
  return 0;
}
