#include "xml/safe_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>

#include "platform/datetime.h"
#include "platform/descriptor.h"

namespace movra {
namespace {

constexpr int kSaveErrorId = 2;
constexpr mode_t kOwnerOnly = S_IRUSR | S_IWUSR;
constexpr size_t kBlockSize = 16 * 1024;
// Far more than 256 devices take. A larger file is none of ours, and would only cost memory.
constexpr size_t kMaxFileSize = 64 * 1024 * 1024;
constexpr const char* kNoElement = "no element";
constexpr const char* kDamagedInfix = ".damaged-";
// Copies that are kept within one second, beyond which the file is not saved over.
constexpr int kMaxCopiesPerSecond = 100;

std::mutex registryMutex;
std::condition_variable nameReleased;
std::set<std::string> lockedNames;

std::string PendingName(const char* fileName) { return std::string(fileName) + ".pending"; }

// The file that a copy of a damaged file is written to while it is not whole yet, on a file system
// without unnamed files. No kept copy has a name like it, and the next copy or load removes what a
// kill left there.
std::string CopyingName(const char* fileName) { return std::string(fileName) + ".copying"; }

void RemoveUnfinishedCopy(const char* fileName) {
  const std::string name = CopyingName(fileName);
  struct stat status {};
  if (lstat(name.c_str(), &status) == 0 && S_ISREG(status.st_mode)) unlink(name.c_str());
}

std::string WithError(const char* what, int error) {
  return what + std::to_string(error) + " - " + std::generic_category().message(error);
}

std::string WithErrno(const char* what) { return WithError(what, errno); }

std::string TooLarge() { return "larger than " + std::to_string(kMaxFileSize) + " bytes"; }

// Hands `take` each block of the file, up to the end, and refuses one larger than a load takes: a
// read may return less than was asked for, on network and FUSE file systems or while something else
// writes the file. `take` returns a failure, or the empty text. Returns the failure, or the empty
// text. `tooLarge`, if given, tells a file larger than a load takes from a read that failed.
template <typename Take>
std::string ReadBlocks(int fd, Take take, bool* tooLarge = nullptr) {
  char block[kBlockSize];
  size_t total = 0;
  for (ssize_t count; (count = read(fd, block, sizeof block)) != 0;) {
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return WithErrno("read error ");
    if ((total += count) > kMaxFileSize) {
      if (tooLarge) *tooLarge = true;
      return TooLarge();
    }
    if (std::string failure = take(std::string_view(block, count)); !failure.empty()) {
      return failure;
    }
  }
  return {};
}

struct FileText {
  enum class Outcome {
    kRead,      // `text` holds the whole file
    kMissing,   // there is no file of that name
    kUnread,    // opening or reading it failed, which may pass: nothing is known of its bytes
    kUnusable,  // it is there, but not what a load takes
  };
  Outcome outcome = Outcome::kRead;
  std::string text;
  std::string failure;  // empty once `text` holds the whole file
  int openError = 0;    // why it could not be opened, if that is what failed
};

// Errors of open() that the same call may not meet again: the process was out of descriptors or
// memory for a moment, the disk or the network failed, or a signal came. The others, such as
// EACCES or ELOOP, stay until someone changes the file or its folder.
bool MayPass(int error) {
  switch (error) {
    case EMFILE:
    case ENFILE:
    case ENOMEM:
    case ENOBUFS:
    case EIO:
    case EINTR:
    case EAGAIN:
    case EBUSY:
    case ETXTBSY:
    case ESTALE:
    case ETIMEDOUT:
      return true;
    default:
      return false;
  }
}

// Whether an open of the name that failed with `error` met an entry that is no regular file, and
// that no later attempt opens either: a symbolic link that loops, or a socket. Only the rights to a
// regular file, or an error that may pass, leave its bytes unknown.
bool IsNoRegularFile(const char* name, int error) {
  if (error == ELOOP) return true;
  struct stat status {};
  return !MayPass(error) && stat(name, &status) == 0 && !S_ISREG(status.st_mode);
}

// Only a regular file is read, since anything else can hold the load up or never end. Without
// `followLink`, a symbolic link at the name fails to open, with ELOOP.
FileText ReadFile(const std::string& name, bool followLink = true) {
  using enum FileText::Outcome;
  const Descriptor file(
      open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | (followLink ? 0 : O_NOFOLLOW)));
  struct stat status {};
  if (!file.IsOpen()) {
    // Building the text may change errno.
    const int error = errno;
    const FileText::Outcome outcome = error == ENOENT                        ? kMissing
                                      : IsNoRegularFile(name.c_str(), error) ? kUnusable
                                                                             : kUnread;
    return {.outcome = outcome, .failure = WithError("open error ", error), .openError = error};
  }
  if (fstat(file.Get(), &status) != 0)
    return {.outcome = kUnread, .failure = WithErrno("stat error ")};
  if (!S_ISREG(status.st_mode)) return {.outcome = kUnusable, .failure = "not a regular file"};

  FileText whole;
  bool tooLarge = false;
  whole.failure = ReadBlocks(
      file.Get(),
      [&](std::string_view block) {
        whole.text.append(block);
        return std::string();
      },
      &tooLarge);
  if (!whole.failure.empty()) {
    whole.text.clear();
    whole.outcome = tooLarge ? kUnusable : kUnread;
  }
  return whole;
}

// The count written. Short only if write() failed, with errno set, or wrote nothing, with errno 0.
size_t WriteAll(int fd, std::string_view text) {
  size_t written = 0;
  while (written < text.size()) {
    const ssize_t count = write(fd, text.data() + written, text.size() - written);
    if (count > 0) {
      written += count;
    } else if (count == 0 || errno != EINTR) {
      if (count == 0) errno = 0;
      break;
    }
  }
  return written;
}

// A new file, for the owner only, under a name at which whatever stood is removed first. Only a
// file that this call created is written: a FIFO there would block the open for ever, and a link
// or a file of someone else's would lead the bytes, passwords and all, elsewhere. A name that is
// taken again in between gets one more try. -1, with errno set, if the name cannot be used.
Descriptor CreateNew(const std::string& name) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (unlink(name.c_str()) != 0 && errno != ENOENT) return {};
    Descriptor file(
        open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kOwnerOnly));
    if (file.IsOpen() || errno != EEXIST) return file;
  }
  return {};
}

// Returns the failure, or the empty text.
std::string WriteFile(const std::string& name, std::string_view text) {
  Descriptor file = CreateNew(name);
  if (!file.IsOpen()) return WithErrno("create error ");
  // The mode asked for at the creation loses what the umask takes. File systems without modes
  // refuse this and still work.
  fchmod(file.Get(), kOwnerOnly);

  const size_t written = WriteAll(file.Get(), text);
  if (written < text.size() && errno != 0) return WithErrno("write error ");
  if (fsync(file.Get()) != 0) return WithErrno("write error ");
  if (!file.Close()) return WithErrno("close error ");
  if (written == text.size()) return {};
  return "only wrote " + std::to_string(written) + " of " + std::to_string(text.size()) + " bytes";
}

// A new name survives a power cut only once its directory has reached the disk.
void SyncDirectory(const char* name) {
  const auto directory = std::filesystem::path(name).remove_filename() / ".";
  const Descriptor handle(open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (handle.IsOpen()) fsync(handle.Get());
}

bool RenameDurably(const std::string& from, const char* to) {
  if (std::rename(from.c_str(), to) != 0) return false;
  SyncDirectory(to);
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

enum class Found { kDocument, kNoFile, kUnread, kUnusable, kParseError, kNoElement };

struct LoadResult {
  Found found = Found::kDocument;
  std::string reason;
};

// `parse` fills the document from a text and returns the parser's complaint, or the empty text.
template <typename Document, typename Parse>
LoadResult Load(const Document& document, const char* fileName, Parse parse) {
  using enum FileText::Outcome;
  const SaveFileGuard guard(fileName);
  RemoveUnfinishedCopy(fileName);
  const std::string pending = PendingName(fileName);
  // A file cut off within or just after its declaration parses, but holds no element. A save makes
  // the pending file new, never a link: one there would put the file it names in place of the list.
  const FileText newer = ReadFile(pending, false);
  if (newer.outcome == kRead && parse(newer.text).empty() && document.RootElement()) {
    RenameDurably(pending, fileName);
    return {};
  }
  // It may be the latest list, complete, which the file does not hold yet. The reason names it, as
  // the file itself may be whole. One that no later attempt can open either would keep the file
  // from being read for good; the next save makes it anew.
  if (newer.outcome == kUnread && (newer.openError == 0 || MayPass(newer.openError))) {
    return {Found::kUnread, pending + ": " + newer.failure};
  }
  const FileText file = ReadFile(fileName);
  if (file.outcome == kMissing) return {Found::kNoFile, file.failure};
  if (file.outcome == kUnread) return {Found::kUnread, file.failure};
  if (file.outcome == kUnusable) return {Found::kUnusable, file.failure};
  if (std::string complaint = parse(file.text); !complaint.empty()) {
    return {Found::kParseError, std::move(complaint)};
  }
  if (!document.RootElement()) return {Found::kNoElement, kNoElement};
  return {};
}

// The copy is taken in blocks, so that its size costs no memory, and up to the size that a load
// takes: the time it blocks the loop is bounded, and so is the room it takes on the disk.
std::string CopyFile(int from, int to) {
  std::string failure = ReadBlocks(from, [&](std::string_view block) -> std::string {
    if (WriteAll(to, block) == block.size()) return {};
    return errno == 0 ? "the disk took no more" : WithErrno("write error ");
  });
  if (failure.empty() && fsync(to) != 0) failure = WithErrno("write error ");
  return failure;
}

enum class Linked { kYes, kNameTaken, kNo };

// A second name for the same bytes takes constant time and no room, and they outlive the rename of
// a save over the first. It is made only for a file that has no other name, as it gives the file
// the copy's mode. kNo where the file system refuses it, the entry at the name is no longer the
// file that was opened, or the copy could not be made owner-only, and then no new name is left.
Linked LinkOwnerOnly(const char* fileName, int file, const struct stat& status,
                     const std::string& copyName) {
  if (linkat(AT_FDCWD, fileName, AT_FDCWD, copyName.c_str(), 0) != 0) {
    return errno == EEXIST ? Linked::kNameTaken : Linked::kNo;
  }
  struct stat linked {};
  if (lstat(copyName.c_str(), &linked) == 0 && linked.st_dev == status.st_dev &&
      linked.st_ino == status.st_ino && fchmod(file, kOwnerOnly) == 0) {
    return Linked::kYes;
  }
  unlink(copyName.c_str());
  return Linked::kNo;
}

// An entry that is no regular file is moved aside whole, as it is: a folder with all it holds, a
// FIFO, or a symbolic link that still names what it named. It never replaces an earlier copy.
KeptCopy MoveAside(const char* fileName, const std::string& stem) {
  KeptCopy copy{.name = stem};
  for (int number = 1; number <= kMaxCopiesPerSecond; ++number) {
    if (number > 1) copy.name = stem + "-" + std::to_string(number);
    if (renameat2(AT_FDCWD, fileName, AT_FDCWD, copy.name.c_str(), RENAME_NOREPLACE) == 0) {
      SyncDirectory(copy.name.c_str());
      return copy;
    }
    if (errno != EEXIST) break;
  }
  copy.failure = WithErrno("rename error ");
  return copy;
}

// Reads up to `size` bytes at `offset`, fewer only at the end of the file. -1 on failure.
ssize_t ReadAt(int fd, char* buffer, size_t size, off_t offset) {
  size_t done = 0;
  while (done < size) {
    const ssize_t count = pread(fd, buffer + done, size - done, offset + done);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return -1;
    if (count == 0) break;
    done += count;
  }
  return static_cast<ssize_t>(done);
}

bool SameBytes(int left, int right) {
  char leftBlock[kBlockSize];
  char rightBlock[kBlockSize];
  for (off_t offset = 0;; offset += kBlockSize) {
    const ssize_t count = ReadAt(left, leftBlock, sizeof leftBlock, offset);
    if (count < 0 || ReadAt(right, rightBlock, sizeof rightBlock, offset) != count) return false;
    if (std::memcmp(leftBlock, rightBlock, count) != 0) return false;
    if (count < static_cast<ssize_t>(kBlockSize)) return true;
  }
}

// The name of a copy of the file that is kept already, as a second link to it or as the same
// bytes, or the empty text. A file whose copy takes more than a load is never compared byte for
// byte, as no such copy is made.
std::string EarlierCopy(const char* fileName, int file, const struct stat& status) {
  const std::filesystem::path path(fileName);
  const std::string prefix = path.filename().string() + kDamagedInfix;
  const auto folder = path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
  std::error_code error;
  for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
       entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    if (!name.starts_with(prefix)) continue;
    const std::string copyName = (path.parent_path() / name).string();
    // A symbolic link to the file would follow it to the bytes of the next save.
    const Descriptor copy(open(copyName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW));
    struct stat copyStatus {};
    if (!copy.IsOpen() || fstat(copy.Get(), &copyStatus) != 0 || !S_ISREG(copyStatus.st_mode)) {
      continue;
    }
    if (copyStatus.st_dev == status.st_dev && copyStatus.st_ino == status.st_ino) return copyName;
    if (copyStatus.st_size == status.st_size &&
        static_cast<uint64_t>(status.st_size) <= kMaxFileSize && SameBytes(file, copy.Get())) {
      return copyName;
    }
  }
  return {};
}

struct DamagedFile {
  Descriptor source;
  struct stat status {};
  bool behindLink = false;  // what it leads to has a name of its own elsewhere
};

// Opens the damaged file, without following a symbolic link first, so that a copy can tell where
// the bytes are. What is no regular file is moved aside whole at once. Returns the outcome then, or
// nothing once `file` is open.
std::optional<KeptCopy> OpenDamagedFile(const char* fileName, const std::string& stem,
                                        DamagedFile& file) {
  file.source = Descriptor(open(fileName, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW));
  if (!file.source.IsOpen() && errno == ELOOP) {
    file.behindLink = true;
    file.source = Descriptor(open(fileName, O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  }
  if (!file.source.IsOpen()) {
    const int error = errno;
    if (error == ENOENT) return KeptCopy{};
    if (IsNoRegularFile(fileName, error)) return MoveAside(fileName, stem);
    return KeptCopy{.name = stem, .failure = WithError("open error ", error)};
  }
  if (fstat(file.source.Get(), &file.status) != 0) {
    return KeptCopy{.name = stem, .failure = WithErrno("stat error ")};
  }
  if (!S_ISREG(file.status.st_mode)) return MoveAside(fileName, stem);
  return std::nullopt;
}

// The first of the copy's names that is free: the stem, then the stem with "-2" and on.
std::string CopyName(const std::string& stem, int number) {
  return number == 1 ? stem : stem + "-" + std::to_string(number);
}

// A second name for the same bytes takes constant time and no room. Nothing where the file system
// refuses it, or the entry at the name is no longer the file that was opened: the bytes are then
// copied.
std::optional<KeptCopy> LinkAside(const char* fileName, const DamagedFile& file,
                                  const std::string& stem) {
  KeptCopy copy;
  for (int number = 1; number <= kMaxCopiesPerSecond; ++number) {
    copy.name = CopyName(stem, number);
    const Linked linked = LinkOwnerOnly(fileName, file.source.Get(), file.status, copy.name);
    if (linked == Linked::kNo) return std::nullopt;
    if (linked == Linked::kYes) {
      SyncDirectory(copy.name.c_str());
      return copy;
    }
  }
  copy.failure = WithError("create error ", EEXIST);
  return copy;
}

// Errors of an open with O_TMPFILE where the kernel or the file system has no unnamed files.
bool HasNoUnnamedFiles(int error) { return error == EOPNOTSUPP || error == EISDIR; }

// A new unnamed file in the file's folder, for the owner only, or -1 with errno set.
Descriptor CreateUnnamed(const char* fileName) {
  const std::filesystem::path folder = std::filesystem::path(fileName).parent_path();
  return Descriptor(
      open(folder.empty() ? "." : folder.c_str(), O_WRONLY | O_TMPFILE | O_CLOEXEC, kOwnerOnly));
}

// Gives the whole copy the first free name. An unnamed file gets it as its first link, through the
// name of its descriptor under /proc, which fails without /proc or where the file system has no
// links; `temporary` is renamed, never over another file. Returns 0, or the error.
int NameCopy(int copy, const std::string& temporary, const std::string& stem, std::string& name) {
  const std::string descriptor = "/proc/self/fd/" + std::to_string(copy);
  for (int number = 1; number <= kMaxCopiesPerSecond; ++number) {
    name = CopyName(stem, number);
    const bool named =
        temporary.empty()
            ? linkat(AT_FDCWD, descriptor.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0
            : renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0;
    if (named) {
      SyncDirectory(name.c_str());
      return 0;
    }
    if (errno != EEXIST) break;
  }
  return errno;
}

// Copies the bytes into a file that takes its name only once it is whole and on the disk, so that
// a kill or a power cut at any moment leaves no part of a copy under any name. Nothing where there
// are no unnamed files to copy into, or no way to name one.
std::optional<KeptCopy> CopyUnnamed(const char* fileName, int source, const std::string& stem) {
  KeptCopy copy{.name = stem};
  Descriptor target = CreateUnnamed(fileName);
  if (!target.IsOpen()) {
    if (HasNoUnnamedFiles(errno)) return std::nullopt;
    copy.failure = WithErrno("create error ");
    return copy;
  }
  // The mode asked for at the creation loses what the umask takes.
  fchmod(target.Get(), kOwnerOnly);
  copy.failure = CopyFile(source, target.Get());
  if (!copy.failure.empty()) return copy;
  // Every name taken would be taken for a rename too.
  if (const int error = NameCopy(target.Get(), {}, stem, copy.name); error == EEXIST) {
    copy.failure = WithError("link error ", error);
  } else if (error != 0) {
    return std::nullopt;
  }
  if (!target.Close() && copy.failure.empty()) copy.failure = WithErrno("close error ");
  return copy;
}

// The same under a temporary name, which is made anew for each copy. Only a file that a kill left
// there is removed first: a link, a FIFO or a folder at the name is someone else's, and stays.
KeptCopy CopyUnderTemporaryName(const char* fileName, int source, const std::string& stem) {
  KeptCopy copy{.name = stem};
  const std::string temporary = CopyingName(fileName);
  RemoveUnfinishedCopy(fileName);
  Descriptor target(
      open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kOwnerOnly));
  if (!target.IsOpen()) {
    copy.failure = WithErrno("create error ");
    return copy;
  }
  fchmod(target.Get(), kOwnerOnly);
  copy.failure = CopyFile(source, target.Get());
  if (!target.Close() && copy.failure.empty()) copy.failure = WithErrno("close error ");
  if (copy.failure.empty()) {
    if (const int error = NameCopy(-1, temporary, stem, copy.name)) {
      copy.failure = WithError("rename error ", error);
    }
  }
  if (!copy.failure.empty()) unlink(temporary.c_str());
  return copy;
}

// The copy is taken in blocks, up to the size that a load takes, into a file of its own.
KeptCopy CopyAside(const char* fileName, int source, const std::string& stem) {
  if (std::optional<KeptCopy> copy = CopyUnnamed(fileName, source, stem)) return *copy;
  if (lseek(source, 0, SEEK_SET) != 0) return {.name = stem, .failure = WithErrno("seek error ")};
  return CopyUnderTemporaryName(fileName, source, stem);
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

bool LoadXmlFileSafe(XmlDocument& document, const char* fileName, LoadFailure* failure) {
  const LoadResult result = Load(document, fileName, [&](std::string_view text) {
    return document.ParseText(text) ? std::string() : document.ErrorDesc();
  });
  if (result.found == Found::kDocument) return true;
  if (failure) {
    *failure = {.damaged = result.found != Found::kNoFile && result.found != Found::kUnread,
                .unread = result.found == Found::kUnread,
                .reason = result.reason};
  }
  return false;
}

KeptCopy KeepDamagedFile(const char* fileName) {
  const SaveFileGuard guard(fileName);
  const std::string stem =
      std::string(fileName) + kDamagedInfix + pt::dttostring(pt::now(), "%Y%m%d-%H%M%S");
  DamagedFile file;
  if (std::optional<KeptCopy> kept = OpenDamagedFile(fileName, stem, file)) return *kept;
  if (std::string earlier = EarlierCopy(fileName, file.source.Get(), file.status);
      !earlier.empty()) {
    return {.name = std::move(earlier), .earlier = true};
  }
  // A second link gives the file the copy's mode, so it is made only for a file that has no other
  // name.
  if (!file.behindLink && file.status.st_nlink == 1) {
    if (std::optional<KeptCopy> linked = LinkAside(fileName, file, stem)) return *linked;
  }
  // Copying more than a load takes would block the loop and fill the disk for nothing. The name,
  // or the symbolic link, is moved aside in its place: the bytes stay as they are under their other
  // name, and the file's name is free for the next save.
  if (static_cast<uint64_t>(file.status.st_size) > kMaxFileSize) return MoveAside(fileName, stem);
  return CopyAside(fileName, file.source.Get(), stem);
}

bool SaveXmlFileSafe(XmlDocument& document, const char* fileName) {
  const std::string failure = Save(document.ToIndentedText(), fileName);
  if (!failure.empty()) document.DescribeError(kSaveErrorId, failure);
  return failure.empty();
}

tinyxml2::XMLError LoadXmlFileSafe(tinyxml2::XMLDocument& document, const char* fileName) {
  const LoadResult result = Load(document, fileName, [&](const std::string& text) {
    return document.Parse(text.c_str()) == tinyxml2::XML_SUCCESS ? std::string()
                                                                 : document.ErrorStr();
  });
  switch (result.found) {
    case Found::kDocument:
      return tinyxml2::XML_SUCCESS;
    case Found::kNoFile:
      return tinyxml2::XML_ERROR_FILE_NOT_FOUND;
    case Found::kUnread:
    case Found::kUnusable:
      return tinyxml2::XML_ERROR_FILE_READ_ERROR;
    case Found::kParseError:
      return document.ErrorID();
    case Found::kNoElement:
      return tinyxml2::XML_ERROR_EMPTY_DOCUMENT;
  }
  return tinyxml2::XML_ERROR_FILE_READ_ERROR;
}

bool SaveXmlFileSafe(const tinyxml2::XMLDocument& document, const char* fileName,
                     std::string& failure) {
  tinyxml2::XMLPrinter printer;
  document.Print(&printer);
  failure = Save(printer.CStr(), fileName);
  return failure.empty();
}

}  // namespace movra
