#include "xml/safe_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <set>
#include <system_error>

#include "platform/descriptor.h"

namespace movra {
namespace {

constexpr int kSaveErrorId = 2;
constexpr mode_t kOwnerOnly = S_IRUSR | S_IWUSR;

std::mutex registryMutex;
std::condition_variable nameReleased;
std::set<std::string> lockedNames;

std::string PendingName(const char* fileName) { return std::string(fileName) + ".pending"; }

std::string WithErrno(const char* what) {
  const int error = errno;
  return what + std::to_string(error) + " - " + std::generic_category().message(error);
}

// Empty if the file cannot be read.
std::string ReadFile(const std::string& name) {
  const Descriptor file(open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat status {};
  if (!file.IsOpen() || fstat(file.Get(), &status) != 0) return {};
  std::string text(status.st_size, '\0');
  return read(file.Get(), text.data(), text.size()) == status.st_size ? text : std::string();
}

// Returns the failure, or the empty text.
std::string WriteFile(const std::string& name, std::string_view text) {
  Descriptor file(open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kOwnerOnly));
  if (!file.IsOpen()) return WithErrno("create error ");
  // A file left from before keeps its mode. File systems without modes refuse this and still work.
  fchmod(file.Get(), kOwnerOnly);

  size_t written = 0;
  while (written < text.size()) {
    const ssize_t count = write(file.Get(), text.data() + written, text.size() - written);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return WithErrno("write error ");
    if (count == 0) break;
    written += count;
  }
  if (fsync(file.Get()) != 0) return WithErrno("write error ");
  if (!file.Close()) return WithErrno("close error ");
  if (written == text.size()) return {};
  return "only wrote " + std::to_string(written) + " of " + std::to_string(text.size()) + " bytes";
}

// A rename survives a power cut only once its directory has reached the disk.
bool RenameDurably(const std::string& from, const char* to) {
  if (std::rename(from.c_str(), to) != 0) return false;
  const auto directory = std::filesystem::path(to).remove_filename() / ".";
  const Descriptor handle(open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (handle.IsOpen()) fsync(handle.Get());
  return true;
}

// Returns the failure, or the empty text.
std::string Save(std::string_view text, const char* fileName) {
  const SaveFileGuard guard(fileName);
  const std::string pending = PendingName(fileName);
  std::string failure = WriteFile(pending, text);
  if (!failure.empty()) {
    unlink(pending.c_str());
  } else if (!RenameDurably(pending, fileName) && errno != ENOENT) {
    failure = WithErrno("Failed to rename .xml.pending to .xml file ");
  }
  return failure;
}

// `parse` fills the document from a text and says whether that worked.
template <typename Document, typename Parse>
bool Load(const Document& document, const char* fileName, Parse parse) {
  const SaveFileGuard guard(fileName);
  const std::string pending = PendingName(fileName);
  // A file cut off within or just after its declaration parses, but has no root.
  if (parse(ReadFile(pending)) && document.RootElement()) {
    RenameDurably(pending, fileName);
    return true;
  }
  return parse(ReadFile(fileName));
}

}  // namespace

SaveFileGuard::SaveFileGuard(const char* name) : fileName(name) {
  std::unique_lock lock(registryMutex);
  nameReleased.wait(lock, [this] { return lockedNames.insert(fileName).second; });
}

SaveFileGuard::~SaveFileGuard() {
  const std::lock_guard lock(registryMutex);
  lockedNames.erase(fileName);
  nameReleased.notify_all();
}

bool LoadXmlFileSafe(XmlDocument& document, const char* fileName) {
  return Load(document, fileName, [&](std::string_view text) { return document.ParseText(text); });
}

bool SaveXmlFileSafe(XmlDocument& document, const char* fileName) {
  const std::string failure = Save(document.ToIndentedText(), fileName);
  if (!failure.empty()) document.DescribeError(kSaveErrorId, failure);
  return failure.empty();
}

tinyxml2::XMLError LoadXmlFileSafe(tinyxml2::XMLDocument& document, const char* fileName) {
  Load(document, fileName, [&](const std::string& text) {
    return document.Parse(text.c_str()) == tinyxml2::XML_SUCCESS;
  });
  return document.ErrorID();
}

bool SaveXmlFileSafe(const tinyxml2::XMLDocument& document, const char* fileName,
                     std::string& failure) {
  tinyxml2::XMLPrinter printer;
  document.Print(&printer);
  failure = Save(printer.CStr(), fileName);
  return failure.empty();
}

}  // namespace movra
