#pragma once

#include <tinyxml.h>
#include <tinyxml2.h>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/fd_set.h"

namespace movra {

class ipDevice;

// How long the wait of a loop pass may last.
enum class SelectWait {
  None,    // it only finds the descriptors that are ready
  Gather,  // it sleeps first, so that data and host messages gather, and then only finds them
  Full,    // it sleeps first and then waits at most 1 s
};

// What the framework knows of the plug-in it serves. The texts live as long as the program.
class ipPluginInstance {
 public:
  ipPluginInstance(const ipPluginInstance&) = delete;
  ipPluginInstance& operator=(const ipPluginInstance&) = delete;

  // Already shifted into the plug-in bits of a ChannelID. Called on any thread.
  virtual uint32_t GetPluginID() const = 0;
  virtual const char* GetName() const = 0;
  virtual const char* GetDescription() const = 0;
  virtual const char* GetConfigFileName() const = 0;

  // The words of the load record. Without a PTZ format, PTZ sections of commands are ignored.
  virtual uint32_t GetVideoFormats() const = 0;
  virtual uint32_t GetExtraFormats() const = 0;
  virtual uint32_t GetPTZFormat() const = 0;

  // `number` is 1 to 256. Null makes the manager skip the device.
  virtual std::unique_ptr<ipDevice> CreateDevice(uint32_t number) = 0;

  // What the devices document tells the host.
  virtual uint16_t GetDefaultPort() const = 0;
  virtual const char* GetDefaultUsername() const = 0;
  virtual const char* GetDefaultPassword() const = 0;
  virtual const char* GetSupportsInitialInfo() const { return "-1"; }
  virtual const char* GetSupportsSerialPTZ() const { return "-1"; }
  virtual int GetHttpConfigOption() const { return -1; }
  virtual void AddHttpConfigOptions(TiXmlElement& devices) const;
  virtual bool SupportsAnalytics() const { return false; }
  virtual bool SupportsMetadata() const { return false; }
  virtual bool SupportsSecondsPerConnect() const { return false; }
  virtual bool SupportsCertValidation() const { return false; }

  // Other brands under which the cameras are sold. Each takes an index and a fallback text.
  virtual uint32_t GetOEMCount() const { return 0; }
  virtual const char* GetOEMDescription(uint32_t, const char*) const { return ""; }
  virtual const char* GetOEMDefaultUsername(uint32_t, const char*) const { return ""; }
  virtual const char* GetOEMDefaultPassword(uint32_t, const char*) const { return ""; }
  virtual const char* GetOEMSupportsInitialInfo(uint32_t, const char*) const { return "-1"; }

  // The sleep before a pass's select, in milliseconds, so that data and messages gather: unless a
  // backlog is left, the loop makes at most 100 passes a second.
  static constexpr unsigned kGatherTime = 10;

  // The wait of each pass, with select()'s result. The loop asks for less than the full wait while
  // host messages are waiting, which must not be held back by the sockets' wait.
  virtual int Select(int nfds, FdSets& sets, SelectWait wait);

  // The instance's own descriptors. True asks for the devices document to be published.
  virtual int FillFdSets(FdSets&) { return -1; }
  virtual bool ServiceFdSets(const FdSets&) { return false; }

  virtual void OnOpen() {}                   // before the configuration file is loaded
  virtual void OnClose() {}                  // after the stop flag is set, on a host thread
  virtual void OnUnload() {}                 // after the manager is gone
  virtual void OnDeviceRemoved(uint32_t) {}  // before the device of that Number is deleted

  virtual uint32_t ExtensionQuery1() { return 0; }
  virtual void ExtensionHook() {}
  virtual uint32_t ExtensionQuery2() { return 0; }

  // The plug-in-wide settings, for the worker thread only.
  std::string IPCameraNTPAddress;
  int SecondsPerConnect = 300;  // the least time between two attempts of one connection

 protected:
  ipPluginInstance() = default;
  ~ipPluginInstance() = default;

  tinyxml2::XMLDocument document{true, tinyxml2::PRESERVE_WHITESPACE};
};

// The instance of a plug-in that streams over RTSP.
class RTSPInstance : public ipPluginInstance {
 public:
  // The range of the UDP port pool, read when the pool is first used.
  virtual uint16_t GetRTPBasePort() const = 0;
  virtual uint32_t GetRTPPortPairCount() const { return 1000; }

 protected:
  ~RTSPInstance() = default;
};

// The one instance; never null, and callable on any thread. The camera driver defines this, and so
// does a test that brings its own instance.
ipPluginInstance* GetPluginInstance();

}  // namespace movra
