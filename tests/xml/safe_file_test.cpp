#include "xml/safe_file.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <thread>

#include "platform/descriptor.h"
#include "support/file_faults.h"
#include "support/temp_directory.h"
#include "support/test_clock.h"
#include "xml/element.h"

namespace {

// Each returns the error that the call is to fail with, or 0.
std::function<int(int fd)> onFsync;
std::function<int(int fd)> onFstat;

}  // namespace

// These take the place of the C library's in this program.
extern "C" int fsync(int fd) {
  if (!onFsync) return static_cast<int>(syscall(SYS_fsync, fd));
  errno = onFsync(fd);
  return errno == 0 ? 0 : -1;
}

extern "C" int fstat(int fd, struct stat* status) {
  using Fstat = int (*)(int, struct stat*);
  static const auto next = reinterpret_cast<Fstat>(dlsym(RTLD_NEXT, "fstat"));
  if (const int error = onFstat ? onFstat(fd) : 0; error != 0) {
    errno = error;
    return -1;
  }
  return next(fd, status);
}

namespace movra::test {
namespace {

namespace fs = std::filesystem;
using testing::ElementsAre;
using testing::StartsWith;

constexpr const char* kFile = "Test.xml";
constexpr const char* kPending = "Test.xml.pending";
constexpr const char* kNotLoaded = "(not loaded)";

// The failure's text, or the empty text.
std::string Save(const std::string& value, const char* name = kFile) {
  XmlDocument document;
  AddChild(AddChild(document.StartWithRoot("Root"), "List"), "Item", {{"Value", value}});
  const bool saved = SaveXmlFileSafe(document, name);
  EXPECT_EQ(document.ErrorId(), saved ? 0 : 2);
  EXPECT_FALSE(document.Error());
  return document.ErrorDesc();
}

std::string Load() {
  XmlDocument document;
  if (!LoadXmlFileSafe(document, kFile)) return kNotLoaded;
  const char* value = TextAttribute(Child(Child(document.RootElement(), "List"), "Item"), "Value");
  return value ? value : "(no value)";
}

class SafeFile : public testing::Test {
 protected:
  ~SafeFile() override {
    onFsync = nullptr;
    onFstat = nullptr;
  }

  TempDirectory directory;
};

TEST_F(SafeFile, WritesIndentedTextForTheOwnerOnly) {
  EXPECT_EQ(Load(), kNotLoaded);
  WriteFile(kPending, std::string(1000, 'x'));
  fs::permissions(kPending, fs::perms::all);

  EXPECT_EQ(Save("new"), "");
  EXPECT_EQ(ReadFile(kFile),
            "<?xml ?>\n<Root>\n    <List>\n        <Item Value=\"new\" />\n    </List>\n</Root>\n");
  EXPECT_EQ(fs::status(kFile).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_FALSE(fs::exists(kPending));
}

TEST_F(SafeFile, KeepsAnyTextByteForByte) {
  onFsync = [](int) { return 0; };
  std::vector<std::string> values = {"",         "  \"'<&>  ", "a\r\n\tb", "&#x41;",      "&#x",
                                     "&#x\"/>;", "&#65;",      "&amp;",    "\xEF\xBB\xBF"};
  for (int byte = 1; byte < 256; ++byte) values.push_back("caf" + std::string(1, char(byte)));
  for (const std::string& value : values) {
    ASSERT_EQ(Save(value), "");
    EXPECT_EQ(Load(), value);
  }
}

TEST_F(SafeFile, SyncsTheFileBeforeTheRenameAndTheDirectoryAfterIt) {
  fs::create_directory("folder");
  for (const char* name : {kFile, "folder/Test.xml"}) {
    std::vector<std::pair<fs::path, bool>> synced;
    onFsync = [&](int fd) {
      synced.emplace_back(fs::read_symlink("/proc/self/fd/" + std::to_string(fd)),
                          fs::exists(name));
      return 0;
    };
    ASSERT_EQ(Save("new", name), "");
    const fs::path path = fs::canonical(name);
    EXPECT_THAT(synced, ElementsAre(testing::Pair(path.string() + ".pending", false),
                                    testing::Pair(path.parent_path(), true)));
  }
}

TEST_F(SafeFile, KeepsTheOldFileWhenTheSyncFails) {
  Save("old");
  onFsync = [](int) { return ENOSPC; };
  EXPECT_EQ(Save("new"), "write error 28 - No space left on device");
  EXPECT_FALSE(fs::exists(kPending));
  EXPECT_EQ(Load(), "old");
}

TEST_F(SafeFile, KeepsTheOldFileWhenOnlyAPartCanBeWritten) {
  Save("old");
  const auto saveWithLittleRoom = [] {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
    std::fputs(Save(std::string(10'000, 'x')).c_str(), stderr);
    _exit(0);
  };
  EXPECT_EXIT(saveWithLittleRoom(), testing::ExitedWithCode(0), "write error 27 - ");
  EXPECT_FALSE(fs::exists(kPending));
  EXPECT_EQ(Load(), "old");
}

TEST_F(SafeFile, ReportsWhatKeptItFromCreatingOrRenaming) {
  EXPECT_EQ(Save("new", "missing/Test.xml"), "create error 2 - No such file or directory");

  fs::create_directory(kFile);
  EXPECT_THAT(Save("new"), StartsWith("Failed to rename .xml.pending to .xml file 21 - "));
  EXPECT_EQ(Load(), "new");
}

TEST_F(SafeFile, OnlyACompletePendingFileWins) {
  Save("new");
  const std::string text = ReadFile(kFile);
  Save("old");
  const size_t complete = text.rfind('>') + 1;
  for (size_t length = 0; length < complete; ++length) {
    WriteFile(kPending, text.substr(0, length));
    ASSERT_EQ(Load(), "old") << length;
    ASSERT_TRUE(fs::exists(kPending));
  }
  WriteFile(kPending, text);
  EXPECT_EQ(Load(), "new");
  EXPECT_EQ(ReadFile(kFile), text);
  EXPECT_FALSE(fs::exists(kPending));
}

TEST_F(SafeFile, ReadsBothFilesToTheEndWhenEachReadFallsShort) {
  const std::string older(3000, 'o');
  const std::string newer(5000, 'n');
  Save(older);
  const std::string pending = ReadFile(kFile);
  Save(newer);
  fs::rename(kFile, kPending);
  WriteFile(kFile, pending);

  const size_t fullReads = fs::file_size(kPending) / 512;
  const ShortReads shortReads(512);
  EXPECT_EQ(Load(), newer);
  EXPECT_EQ(Load(), newer);
  tinyxml2::XMLDocument document;
  ASSERT_EQ(LoadXmlFileSafe(document, kFile), tinyxml2::XML_SUCCESS);
  EXPECT_EQ(document.RootElement()->FirstChildElement()->FirstChildElement()->Attribute("Value"),
            newer);
  EXPECT_GE(shortReads.Shortened(), 3 * fullReads);
}

// Runs `action` and, should it still wait after 5 s, opens the FIFO at the file's name for writing,
// which lets a reader go on. Returns whether it was done in time.
bool DoneInBoundedTime(const std::function<void()>& action) {
  auto done = std::async(std::launch::async, action);
  if (done.wait_for(std::chrono::seconds(5)) == std::future_status::ready) return true;
  const Descriptor writer(open(kFile, O_WRONLY | O_NONBLOCK | O_CLOEXEC));
  done.get();
  return false;
}

TEST_F(SafeFile, TellsADamagedFileFromAMissingOne) {
  const struct {
    const char* what;
    std::function<void()> put;  // puts it at the name
    bool damaged;
    const char* reason;
  } cases[] = {
      {"no file", [] {}, false, "open error 2 - No such file or directory"},
      {"an empty file", [] { WriteFile(kFile, ""); }, true, "Error document empty."},
      {"a declaration alone", [] { WriteFile(kFile, "<?xml ?>\n"); }, true, "no element"},
      {"a file cut off",
       [] { WriteFile(kFile, "<?xml ?>\n<Root>\n    <List>\n        <Item Val"); }, true,
       "Error reading Attributes."},
      {"a folder", [] { fs::create_directory(kFile); }, true, "not a regular file"},
      {"a FIFO", [] { ASSERT_EQ(mkfifo(kFile, 0600), 0); }, true, "not a regular file"},
      {"a symbolic link that loops", [] { fs::create_symlink(kFile, kFile); }, true,
       "open error 40 - Too many levels of symbolic links"},
      {"a symbolic link to a folder",
       [] {
         fs::create_directory("folder");
         fs::create_symlink("folder", kFile);
       },
       true, "not a regular file"},
  };
  for (const auto& [what, put, damaged, reason] : cases) {
    SCOPED_TRACE(what);
    for (const auto& entry : fs::directory_iterator(".")) fs::remove_all(entry);
    put();
    XmlDocument document;
    LoadFailure failure;
    EXPECT_TRUE(
        DoneInBoundedTime([&] { EXPECT_FALSE(LoadXmlFileSafe(document, kFile, &failure)); }));
    EXPECT_EQ(failure.damaged, damaged);
    EXPECT_FALSE(failure.unread);
    EXPECT_EQ(failure.reason, reason);
  }
}

TEST_F(SafeFile, KeepsADamagedFileUnderANameOfItsOwnForTheOwnerOnly) {
  TestClock clock;
  constexpr const char* kCopy = "Test.xml.damaged-20231114-221320";
  EXPECT_EQ(KeepDamagedFile(kFile).name, "");
  EXPECT_EQ(KeepDamagedFile(kFile).failure, "");

  const std::string damaged("<?xml ?>\n<Root>\0\xFF<List", 20);
  std::vector<std::string> names;
  for (int i = 0; i < 100; ++i) {
    // Each is a new file, as after a save, so none is kept already.
    fs::remove(kFile);
    WriteFile(kFile, i == 0 ? damaged : damaged + std::to_string(i));
    fs::permissions(kFile, fs::perms::all);
    const KeptCopy copy = KeepDamagedFile(kFile);
    ASSERT_EQ(copy.failure, "") << i;
    EXPECT_FALSE(copy.earlier);
    names.push_back(copy.name);
  }
  EXPECT_EQ(names[0], kCopy);
  EXPECT_EQ(names[1], kCopy + std::string("-2"));
  EXPECT_EQ(names[99], kCopy + std::string("-100"));
  EXPECT_EQ(ReadFile(kFile), damaged + "99");
  EXPECT_EQ(ReadFile(names[99]), damaged + "99");
  EXPECT_EQ(ReadFile(kCopy), damaged);
  EXPECT_EQ(fs::status(kCopy).permissions(), fs::perms::owner_read | fs::perms::owner_write);

  // An earlier copy is never replaced, and one second has room for a hundred. The later file is a
  // new one, as after a save.
  fs::remove(kFile);
  WriteFile(kFile, "later damage");
  EXPECT_EQ(KeepDamagedFile(kFile).failure, "create error 17 - File exists");
  EXPECT_EQ(ReadFile(kCopy), damaged);
  EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 101);
  clock.Advance(std::chrono::seconds(1));
  const KeptCopy later = KeepDamagedFile(kFile);
  EXPECT_EQ(later.name, "Test.xml.damaged-20231114-221321");
  EXPECT_EQ(ReadFile(later.name), "later damage");
}

// Larger than a load takes, and sparse, so that it costs the disk nothing.
void WriteLargeFile(const char* name) {
  constexpr off_t kLarge = 64 * 1024 * 1024 + 1;
  const int file = open(name, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  ASSERT_EQ(ftruncate(file, kLarge), 0);
  close(file);
}

TEST_F(SafeFile, KeepsADamagedFileOfAnySizeByASecondLinkToIt) {
  TestClock clock;
  constexpr const char* kCopy = "Test.xml.damaged-20231114-221320";
  WriteLargeFile(kFile);
  fs::permissions(kFile, fs::perms::all);
  XmlDocument document;
  LoadFailure failure;
  EXPECT_FALSE(LoadXmlFileSafe(document, kFile, &failure));
  EXPECT_EQ(failure.reason, "larger than 67108864 bytes");

  const KeptCopy copy = KeepDamagedFile(kFile);
  EXPECT_EQ(copy.failure, "");
  EXPECT_EQ(copy.name, kCopy);
  EXPECT_TRUE(fs::equivalent(kFile, kCopy));
  EXPECT_EQ(fs::hard_link_count(kFile), 2U);
  EXPECT_EQ(fs::status(kCopy).permissions(), fs::perms::owner_read | fs::perms::owner_write);

  // A save puts a new file in its place and leaves the kept one alone.
  EXPECT_EQ(Save("new"), "");
  EXPECT_EQ(Load(), "new");
  EXPECT_EQ(fs::file_size(kCopy), 64U * 1024 * 1024 + 1);
  EXPECT_EQ(fs::hard_link_count(kCopy), 1U);
}

// What a start does with a damaged file: the load finds it damaged, and it is kept.
KeptCopy KeepAtAStart() {
  XmlDocument document;
  LoadFailure failure;
  EXPECT_FALSE(LoadXmlFileSafe(document, kFile, &failure));
  EXPECT_TRUE(failure.damaged);
  return KeepDamagedFile(kFile);
}

constexpr fs::perms kReadableByAll =
    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read;

// A file that a symbolic link leads to, or that has a second name, is someone else's too. A link
// for the copy would give it the copy's mode, so its bytes are copied into a new file. What is kept
// is what the load read, not a name that may later lead elsewhere.
TEST_F(SafeFile, CopiesTheBytesOfADamagedFileThatHasAnotherName) {
  TestClock clock;
  constexpr const char* kCopy = "Test.xml.damaged-20231114-221320";
  constexpr const char* kElsewhere = "elsewhere/list.xml";
  const std::string damaged = "<Root><List";
  for (const bool symbolic : {true, false}) {
    SCOPED_TRACE(symbolic ? "a symbolic link" : "a second name");
    for (const auto& entry : fs::directory_iterator(".")) fs::remove_all(entry);
    fs::create_directory("elsewhere");
    WriteFile(kElsewhere, damaged);
    fs::permissions(kElsewhere, kReadableByAll);
    if (symbolic) {
      fs::create_symlink(kElsewhere, kFile);
    } else {
      fs::create_hard_link(kElsewhere, kFile);
    }
    const KeptCopy copy = KeepAtAStart();
    EXPECT_EQ(copy.failure, "");
    EXPECT_EQ(copy.name, kCopy);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(kCopy)));
    EXPECT_FALSE(fs::equivalent(kCopy, kElsewhere));
    EXPECT_EQ(ReadFile(kCopy), damaged);
    EXPECT_EQ(fs::status(kCopy).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(kElsewhere).permissions(), kReadableByAll);
    EXPECT_EQ(fs::hard_link_count(kElsewhere), symbolic ? 1U : 2U);
    // The next start finds the same bytes kept.
    EXPECT_TRUE(KeepDamagedFile(kFile).earlier);

    EXPECT_EQ(Save("new"), "");
    EXPECT_EQ(Load(), "new");
    EXPECT_EQ(ReadFile(kElsewhere), damaged);
    EXPECT_EQ(fs::status(kElsewhere).permissions(), kReadableByAll);
    EXPECT_EQ(fs::hard_link_count(kElsewhere), 1U);
    EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 3);
  }

  // Such a file larger than a load takes cannot be copied. Its name, or the link, is renamed, and
  // the file keeps its other name, its mode and its bytes.
  for (const bool symbolic : {true, false}) {
    SCOPED_TRACE(symbolic ? "a large file behind a symbolic link" : "a large file's second name");
    for (const auto& entry : fs::directory_iterator(".")) fs::remove_all(entry);
    WriteLargeFile("other.xml");
    fs::permissions("other.xml", kReadableByAll);
    if (symbolic) {
      fs::create_symlink("other.xml", kFile);
    } else {
      fs::create_hard_link("other.xml", kFile);
    }
    const KeptCopy copy = KeepDamagedFile(kFile);
    EXPECT_EQ(copy.failure, "");
    EXPECT_EQ(copy.name, kCopy);
    EXPECT_FALSE(fs::exists(fs::symlink_status(kFile)));
    EXPECT_EQ(fs::is_symlink(fs::symlink_status(kCopy)), symbolic);
    EXPECT_TRUE(fs::equivalent(kCopy, "other.xml"));
    EXPECT_EQ(Save("new"), "");
    EXPECT_EQ(Load(), "new");
    EXPECT_EQ(fs::file_size("other.xml"), 64U * 1024 * 1024 + 1);
    EXPECT_EQ(fs::status("other.xml").permissions(), kReadableByAll);
    EXPECT_EQ(fs::hard_link_count("other.xml"), symbolic ? 1U : 2U);
    EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 3);
  }
}

// Renaming moves the entry itself, whatever it is, and leaves the name free for the next save.
TEST_F(SafeFile, MovesAnEntryThatIsNoRegularFileAsideWhole) {
  TestClock clock;
  static constexpr const char* kCopy = "Test.xml.damaged-20231114-221320";
  const struct {
    const char* what;
    std::function<void()> put;
    std::function<void()> expectKept;  // checks kCopy
  } cases[] = {
      {"a folder",
       [] {
         fs::create_directory(kFile);
         WriteFile("Test.xml/inside.txt", "inside");
       },
       [] { EXPECT_EQ(ReadFile(fs::path(kCopy) / "inside.txt"), "inside"); }},
      {"a FIFO", [] { ASSERT_EQ(mkfifo(kFile, 0640), 0); },
       [] {
         EXPECT_TRUE(fs::is_fifo(fs::symlink_status(kCopy)));
         EXPECT_EQ(fs::symlink_status(kCopy).permissions(),
                   fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
       }},
      {"a symbolic link that loops", [] { fs::create_symlink(kFile, kFile); },
       [] {
         std::error_code error;
         EXPECT_EQ(fs::read_symlink(kCopy, error), kFile);
       }},
      {"a symbolic link to a FIFO",
       [] {
         ASSERT_EQ(mkfifo("fifo", 0600), 0);
         fs::create_symlink("fifo", kFile);
       },
       [] {
         std::error_code error;
         EXPECT_EQ(fs::read_symlink(kCopy, error), "fifo");
         EXPECT_TRUE(fs::is_fifo(fs::symlink_status("fifo")));
       }},
  };
  for (const auto& [what, put, expectKept] : cases) {
    SCOPED_TRACE(what);
    for (const auto& entry : fs::directory_iterator(".")) fs::remove_all(entry);
    put();
    KeptCopy copy;
    EXPECT_TRUE(DoneInBoundedTime([&] { copy = KeepDamagedFile(kFile); }));
    EXPECT_EQ(copy.failure, "");
    EXPECT_EQ(copy.name, kCopy);
    EXPECT_FALSE(copy.earlier);
    EXPECT_FALSE(fs::exists(fs::symlink_status(kFile)));
    expectKept();
    EXPECT_EQ(Save("new"), "");
    EXPECT_EQ(Load(), "new");
    expectKept();
  }

  // Where it cannot be renamed, as every name of this second is taken, it stays as it is.
  for (const auto& entry : fs::directory_iterator(".")) fs::remove_all(entry);
  fs::create_directory(kFile);
  WriteFile(kCopy, "earlier");
  for (int number = 2; number <= 100; ++number) {
    WriteFile(kCopy + ("-" + std::to_string(number)), "earlier");
  }
  const KeptCopy copy = KeepDamagedFile(kFile);
  EXPECT_EQ(copy.failure, "rename error 17 - File exists");
  EXPECT_EQ(copy.name, kCopy + std::string("-100"));
  EXPECT_TRUE(fs::is_directory(fs::symlink_status(kFile)));
  EXPECT_EQ(ReadFile(kCopy), "earlier");
}

TEST_F(SafeFile, CopiesADamagedFileWhereNoLinkCanBeMadeUpToTheSizeOfALoad) {
  TestClock clock;
  constexpr const char* kCopy = "Test.xml.damaged-20231114-221320";
  for (const int error : {EPERM, EXDEV, EOPNOTSUPP, EMLINK}) {
    SCOPED_TRACE(error);
    for (const auto& entry : fs::directory_iterator(".")) fs::remove(entry);
    const FailingFiles noLinks("", FailingFiles::Call::kLink, error);
    WriteFile(kFile, "<Root");
    fs::permissions(kFile, fs::perms::all);
    const KeptCopy copy = KeepDamagedFile(kFile);
    EXPECT_EQ(copy.failure, "");
    EXPECT_EQ(copy.name, kCopy);
    EXPECT_FALSE(fs::equivalent(kFile, kCopy));
    EXPECT_EQ(ReadFile(kCopy), "<Root");
    EXPECT_EQ(fs::status(kCopy).permissions(), fs::perms::owner_read | fs::perms::owner_write);

    // A larger copy would block the loop and fill the disk for nothing: the file is renamed.
    WriteLargeFile(kFile);
    const KeptCopy large = KeepDamagedFile(kFile);
    EXPECT_EQ(large.failure, "");
    EXPECT_EQ(large.name, kCopy + std::string("-2"));
    EXPECT_EQ(fs::file_size(large.name), 64U * 1024 * 1024 + 1);
    EXPECT_FALSE(fs::exists(kFile));
    EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 2);
  }
}

// The names in the working directory, in order.
std::vector<std::string> Names() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(".")) {
    names.push_back(entry.path().filename().string());
  }
  std::ranges::sort(names);
  return names;
}

// A copy takes its name only once it is whole and on the disk: a kill at any moment leaves no part
// of it under any name, and the next start keeps one whole copy. Where the file system has no
// unnamed files, a temporary name holds the copy until then, and the next start removes what is
// left there.
TEST_F(SafeFile, LeavesNoPartOfACopyWhereverAKillCutsIt) {
  using enum FailingFiles::Call;
  TestClock clock;
  constexpr const char* kCopy = "Test.xml.damaged-20231114-221320";
  // Eight blocks of a copy.
  const std::string damaged = "<Root>" + std::string(128 * 1024, 'x');
  const auto kill = [] { raise(SIGKILL); };
  int reads = 0;
  const struct {
    const char* what;
    FailingFiles::Call call;
    const char* name;
    std::function<void()> action;
    bool named;  // once the kill has come
  } cases[] = {
      {"in the middle of the copy", kRead, kFile,
       [&] {
         if (++reads == 3) kill();
       },
       false},
      {"before the copy is named", kLink, kCopy, kill, false},
      {"before the temporary copy is named", kRename, kCopy, kill, false},
      {"after the copy is named, before its folder reaches the disk", kOpen, ".", kill, true},
  };
  for (const bool unnamed : {true, false}) {
    for (const auto& [what, call, name, action, named] : cases) {
      // A copy into an unnamed file is linked, one under a temporary name renamed.
      if ((call == kLink && !unnamed) || (call == kRename && unnamed)) continue;
      SCOPED_TRACE(std::string(what) + (unnamed ? "" : ", without unnamed files"));
      for (const auto& entry : fs::directory_iterator(".")) fs::remove(entry);
      WriteFile("elsewhere.xml", damaged);
      fs::create_hard_link("elsewhere.xml", kFile);
      std::optional<FailingFiles> noUnnamedFiles;
      if (!unnamed) noUnnamedFiles.emplace(".", kUnnamed, EOPNOTSUPP);

      const pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        const FailingFiles cut(name, call, action);
        KeepDamagedFile(kFile);
        _exit(0);
      }
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
      std::vector<std::string> left = {"Test.xml", "elsewhere.xml"};
      if (named) left.push_back(kCopy);
      if (!named && !unnamed) left.push_back("Test.xml.copying");
      std::ranges::sort(left);
      EXPECT_EQ(Names(), left);
      if (named) {
        EXPECT_TRUE(ReadFile(kCopy) == damaged);
      }

      const KeptCopy copy = KeepAtAStart();
      EXPECT_EQ(copy.failure, "");
      EXPECT_EQ(copy.name, kCopy);
      EXPECT_EQ(copy.earlier, named);
      EXPECT_THAT(Names(), ElementsAre("Test.xml", kCopy, "elsewhere.xml"));
      EXPECT_TRUE(ReadFile(kCopy) == damaged);
      EXPECT_EQ(fs::status(kCopy).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    }
  }

  // What a kill left of a copy goes also where the next start finds the file whole again.
  for (const auto& entry : fs::directory_iterator(".")) fs::remove(entry);
  EXPECT_EQ(Save("whole"), "");
  WriteFile("Test.xml.copying", "<Root>xx");
  EXPECT_EQ(Load(), "whole");
  EXPECT_THAT(Names(), ElementsAre("Test.xml"));
}

// Only a file is removed from the temporary name. A link or a FIFO there is someone else's: it is
// neither followed nor removed, and the copy waits until it has gone.
TEST_F(SafeFile, LeavesALinkOrAFIFOAtTheTemporaryNameOfACopyAlone) {
  TestClock clock;
  const FailingFiles noUnnamedFiles(".", FailingFiles::Call::kUnnamed, EOPNOTSUPP);
  for (const bool fifo : {false, true}) {
    SCOPED_TRACE(fifo ? "a FIFO" : "a symbolic link");
    for (const auto& entry : fs::directory_iterator(".")) fs::remove(entry);
    WriteFile("elsewhere.xml", "<Root");
    fs::create_hard_link("elsewhere.xml", kFile);
    WriteFile("mine.txt", "mine");
    if (fifo) {
      ASSERT_EQ(mkfifo("Test.xml.copying", 0640), 0);
    } else {
      fs::create_symlink("mine.txt", "Test.xml.copying");
    }
    EXPECT_EQ(KeepAtAStart().failure, "create error 17 - File exists");
    EXPECT_EQ(fs::is_fifo(fs::symlink_status("Test.xml.copying")), fifo);
    EXPECT_EQ(fs::is_symlink(fs::symlink_status("Test.xml.copying")), !fifo);
    EXPECT_EQ(ReadFile("mine.txt"), "mine");
    EXPECT_THAT(Names(), ElementsAre("Test.xml", "Test.xml.copying", "elsewhere.xml", "mine.txt"));

    fs::remove("Test.xml.copying");
    const KeptCopy copy = KeepDamagedFile(kFile);
    EXPECT_EQ(copy.failure, "");
    EXPECT_EQ(ReadFile(copy.name), "<Root");
  }
}

// Each start finds the file that a failed save left, and must not keep it again.
TEST_F(SafeFile, KeepsTheSameDamagedFileOnceWithOrWithoutLinks) {
  TestClock clock;
  const auto copies = [] {
    return std::distance(fs::directory_iterator("."), fs::directory_iterator()) - 1;
  };
  for (const bool links : {true, false}) {
    SCOPED_TRACE(links ? "with links" : "without links");
    for (const auto& entry : fs::directory_iterator(".")) fs::remove(entry);
    std::optional<FailingFiles> noLinks;
    if (!links) noLinks.emplace("", FailingFiles::Call::kLink, EPERM);
    WriteFile(kFile, "<Root");
    const std::string first = KeepDamagedFile(kFile).name;
    for (int start = 0; start < 3; ++start) {
      clock.Advance(std::chrono::seconds(1));
      const KeptCopy again = KeepDamagedFile(kFile);
      EXPECT_EQ(again.failure, "");
      EXPECT_EQ(again.name, first);
      EXPECT_TRUE(again.earlier);
    }
    EXPECT_EQ(copies(), 1);

    // Other bytes in a new file of that name are another damage, even where they only go on.
    for (const char* other : {"<Rooo", "<Root><"}) {
      fs::remove(kFile);
      WriteFile(kFile, other);
      EXPECT_FALSE(KeepDamagedFile(kFile).earlier) << other;
    }
    EXPECT_EQ(copies(), 3);
  }

  // A name that only points at the file keeps nothing once a save has replaced the file.
  for (const auto& entry : fs::directory_iterator(".")) fs::remove(entry);
  WriteFile(kFile, "<Root");
  fs::create_symlink(kFile, "Test.xml.damaged-pointer");
  const KeptCopy copy = KeepDamagedFile(kFile);
  EXPECT_FALSE(copy.earlier);
  Save("new");
  EXPECT_EQ(ReadFile(copy.name), "<Root");
}

TEST_F(SafeFile, TellsAFailedStatusQueryAsSuch) {
  WriteFile(kFile, "<Root");
  onFstat = [](int) { return EIO; };
  XmlDocument document;
  LoadFailure failure;
  EXPECT_FALSE(LoadXmlFileSafe(document, kFile, &failure));
  EXPECT_EQ(failure.reason, "stat error 5 - Input/output error");
  EXPECT_FALSE(failure.damaged);
  EXPECT_TRUE(failure.unread);
  const KeptCopy copy = KeepDamagedFile(kFile);
  onFstat = nullptr;
  EXPECT_EQ(copy.failure, "stat error 5 - Input/output error");
  EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 1);
}

// Such an error says nothing about the bytes, and the pending file may hold a newer list than the
// file, so neither is given up for the other.
TEST_F(SafeFile, TellsAnErrorThatMayPassFromDamage) {
  using enum FailingFiles::Call;
  const struct {
    FailingFiles::Call call;
    int error;
    const char* reason;
  } cases[] = {
      {kOpen, EMFILE, "open error 24 - Too many open files"},
      {kOpen, ENFILE, "open error 23 - Too many open files in system"},
      {kOpen, ENOMEM, "open error 12 - Cannot allocate memory"},
      {kOpen, EIO, "open error 5 - Input/output error"},
      {kOpen, EINTR, "open error 4 - Interrupted system call"},
      {kRead, EIO, "read error 5 - Input/output error"},
      {kRead, ENOMEM, "read error 12 - Cannot allocate memory"},
  };
  Save("old");
  const std::string old = ReadFile(kFile);
  Save("new");
  const std::string newer = ReadFile(kFile);
  for (const auto& [call, error, reason] : cases) {
    for (const char* failing : {kFile, kPending}) {
      SCOPED_TRACE(std::string(failing) + " " + reason);
      WriteFile(kFile, old);
      WriteFile(kPending, newer);
      if (failing == kFile) fs::remove(kPending);
      {
        const FailingFiles faults(failing, call, error, 1);
        XmlDocument document;
        LoadFailure failure;
        EXPECT_FALSE(LoadXmlFileSafe(document, kFile, &failure));
        EXPECT_TRUE(failure.unread);
        EXPECT_FALSE(failure.damaged);
        // The operator is to find the file that failed, and it may be the pending one alone.
        EXPECT_EQ(failure.reason,
                  failing == kFile ? std::string(reason) : std::string(kPending) + ": " + reason);
        EXPECT_EQ(faults.Failed(), 1);
      }
      EXPECT_EQ(ReadFile(kFile), old);
      EXPECT_EQ(Load(), failing == kFile ? "old" : "new");
    }
  }
}

// A pending file that no later load could open either must not keep the file from being read for
// good, and a link there, which no save makes, must not put the file it names in place of the list.
// The next save makes the pending file anew.
TEST_F(SafeFile, PassesOverAPendingFileThatIsALinkOrCannotBeOpenedForGood) {
  static constexpr const char* kOtherDocument = "other.xml";
  const struct {
    const char* what;
    std::function<std::unique_ptr<FailingFiles>()> put;
  } cases[] = {
      {"a link to itself",
       [] {
         fs::create_symlink(kPending, kPending);
         return nullptr;
       }},
      {"a link to another document",
       [] {
         WriteFile(kOtherDocument, "<Other/>");
         fs::create_symlink(kOtherDocument, kPending);
         return nullptr;
       }},
      {"no access",
       [] { return std::make_unique<FailingFiles>(kPending, FailingFiles::Call::kOpen, EACCES); }},
  };
  for (const auto& [what, put] : cases) {
    SCOPED_TRACE(what);
    Save("old");
    {
      const std::unique_ptr<FailingFiles> faults = put();
      XmlDocument document;
      LoadFailure failure;
      EXPECT_TRUE(LoadXmlFileSafe(document, kFile, &failure));
      EXPECT_FALSE(failure.unread);
      EXPECT_EQ(Load(), "old");
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(kFile)));
    }
    EXPECT_EQ(Save("new"), "");
    EXPECT_EQ(Load(), "new");
    EXPECT_FALSE(fs::exists(fs::symlink_status(kPending)));
  }
  EXPECT_EQ(ReadFile(kOtherDocument), "<Other/>");
}

// Saves as Save() does, but gives up on a save that still waits after 5 s, by opening a FIFO at
// the pending name for reading, which lets its writer go on.
std::string SaveInBoundedTime(const std::string& value) {
  auto saved = std::async(std::launch::async, [&] { return Save(value); });
  if (saved.wait_for(std::chrono::seconds(5)) == std::future_status::ready) return saved.get();
  const Descriptor reader(open(kPending, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  return "still waiting after 5 s: " + saved.get();
}

TEST_F(SafeFile, MakesThePendingFileNewWhateverStandsAtItsName) {
  constexpr const char* kOther = "other.txt";
  constexpr const char* kLinked = "linked.txt";
  const struct {
    const char* name;
    std::function<void()> put;  // puts it at the pending name
  } cases[] = {
      {"a FIFO", [] { ASSERT_EQ(mkfifo(kPending, 0600), 0); }},
      {"a symbolic link to another file", [=] { fs::create_symlink(kOther, kPending); }},
      {"a symbolic link to no file", [=] { fs::create_symlink(kLinked, kPending); }},
      {"a second name of another file", [=] { fs::create_hard_link(kOther, kPending); }},
      {"an earlier file", [] { WriteFile(kPending, std::string(1000, 'x')); }},
  };
  for (const auto& [name, put] : cases) {
    SCOPED_TRACE(name);
    for (const auto& entry : fs::directory_iterator(".")) fs::remove(entry);
    Save("old");
    WriteFile(kOther, "someone's");
    fs::permissions(kOther, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    put();
    EXPECT_EQ(SaveInBoundedTime("new"), "");
    EXPECT_EQ(Load(), "new");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(kFile)));
    EXPECT_EQ(fs::status(kFile).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::hard_link_count(kFile), 1U);
    EXPECT_EQ(ReadFile(kOther), "someone's");
    EXPECT_EQ(fs::status(kOther).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_FALSE(fs::exists(fs::symlink_status(kLinked)));
    EXPECT_FALSE(fs::exists(fs::symlink_status(kPending)));
  }
}

// As when something else puts a FIFO at the name between the removal and the creation.
TEST_F(SafeFile, TriesANameThatIsTakenAgainOnceMoreAndThenGivesUp) {
  Save("old");
  for (const int takings : {1, 2}) {
    SCOPED_TRACE(takings);
    int opens = 0;
    const FailingFiles faults(kPending, [&] {
      if (++opens <= takings) mkfifo(kPending, 0600);
    });
    const std::string failure = SaveInBoundedTime("new");
    EXPECT_EQ(opens, 2);
    EXPECT_EQ(failure, takings == 1 ? "" : "create error 17 - File exists");
    EXPECT_EQ(Load(), takings == 1 ? "new" : "old");
    EXPECT_FALSE(fs::exists(fs::symlink_status(kPending)));
    Save("old");
  }
}

TEST_F(SafeFile, RefusesFilesThatAreNestedTooDeeply) {
  std::string deep;
  for (int i = 0; i < 200'000; ++i) deep += "<a>";
  Save("old");
  WriteFile(kPending, deep);
  EXPECT_EQ(Load(), "old");
  WriteFile(kFile, deep);
  EXPECT_EQ(Load(), kNotLoaded);
}

TEST_F(SafeFile, LoadsAndSavesOfSeveralThreadsDoNotMix) {
  onFsync = [](int) { return 0; };
  const std::string values[] = {"short", std::string(20'000, 'x'), std::string(5000, 'y')};
  const SaveFileGuard unrelated("Other.xml");
  std::vector<std::jthread> threads;
  for (const std::string& value : values) {
    threads.emplace_back([&] {
      for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(Save(value), "");
        ASSERT_THAT(values, testing::Contains(Load()));
      }
    });
  }
}

TEST_F(SafeFile, TreatsTinyxml2DocumentsAlike) {
  tinyxml2::XMLDocument document;
  EXPECT_NE(LoadXmlFileSafe(document, kFile), tinyxml2::XML_SUCCESS);
  document.Parse("<Saved/>");
  std::string failure;
  EXPECT_FALSE(SaveXmlFileSafe(document, "missing/Test.xml", failure));
  EXPECT_THAT(failure, StartsWith("create error "));
  ASSERT_TRUE(SaveXmlFileSafe(document, kFile, failure));

  for (const auto& [pending, root] : {std::pair("<?xml ?>", "Saved"), {"<Newer/>", "Newer"}}) {
    WriteFile(kPending, pending);
    ASSERT_EQ(LoadXmlFileSafe(document, kFile), tinyxml2::XML_SUCCESS);
    EXPECT_STREQ(document.RootElement()->Name(), root);
  }
}

}  // namespace
}  // namespace movra::test
