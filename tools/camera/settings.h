#pragma once

#include "tools/camera/request.h"

namespace movra::sim {

// What a camera keeps, sorted into the CGI files of its family.
class Settings {
 public:
  Settings(const CameraOptions& options, uint16_t rtspPort);

  bool HasFile(const std::string& file) const;
  // The file's status reply.
  std::string Status(const std::string& file) const;
  // A client's write. Numbers are clamped to their range, and a name that this family does not
  // take in this file is ignored.
  void Write(const std::string& file, const std::string& name, const std::string& value);

  // These throw std::invalid_argument for a key that the camera does not have.
  const std::string& Get(const std::string& key) const;
  void Set(const std::string& key, const std::string& value);
  void Hide(const std::string& key);

  int Number(const std::string& key) const { return ToInt(Get(key)); }
  bool AudioOn() const { return Number("model_audio") == 1 && Number("audio_sw") == 1; }
  bool RtspOn() const { return family != 5 || Number("rtsp_rtp") != 0; }
  int H264Rate() const;

 private:
  struct Entry {
    std::string file;
    std::string value;
    bool writable = false;
    int min = 0;  // The range of a number; a text has none.
    int max = 0;
    bool hidden = false;
  };

  void AddFixed(const std::string& file, const std::string& key, const std::string& value);
  void AddText(const std::string& file, const std::string& key, const std::string& value);
  void AddNumber(const std::string& file, const std::string& key, int value, int min, int max);
  void AddModel(const CameraOptions& options);
  void AddVideo(const CameraOptions& options, uint16_t rtspPort);
  void AddPicture();
  void AddMotion();
  void AddAlarmsAndClock();

  // Families 1, 3 and 4 have one stream, whose keys are written and read under different names.
  bool SingleStream() const { return family != 2 && family != 5; }
  void WriteSingleStream(const std::string& name, int value);
  void WriteSize(Codec codec, int code);
  bool Pal() const { return Number("tv_format") == 1; }

  int family;
  std::map<std::string, Entry> entries;
};

}  // namespace movra::sim
