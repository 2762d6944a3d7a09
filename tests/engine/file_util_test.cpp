/*
 * Checks atomic file writing, whole-file reading and the existence check against real folders. The
 * write tests compare the folder's sorted listing as well as the file's content, so a leftover
 * temporary file fails a test just as wrong bytes do. Failure cases use targets that the kernel or
 * the folder layout refuses, and one case takes write access away for the length of a scope.
 */
#include "engine/file_util.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "support/temp_dir.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

// The error_code overload gives an empty list for a folder that cannot be opened, instead of
// throwing. Directory order is unspecified, hence the sort.
std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// Takes the write bit away; root writes through that, so for root the folder is also made
// immutable, which stops everyone.
class ReadOnlyFolder {
 public:
  explicit ReadOnlyFolder(const fs::path& folder) : m_folder(folder) {
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    // A user without special rights is done here; root still passes access() and goes on to the
    // immutable flag.
    if (::access(folder.c_str(), W_OK) != 0) {
      m_ok = true;
      return;
    }
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int flags = 0;
    // The flags are read first so that the folder's other flags survive the write. If either ioctl
    // fails, m_ok stays false and the test can skip.
    if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
      flags |= FS_IMMUTABLE_FL;
      m_immutable = m_ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    if (fd >= 0) ::close(fd);
  }
  ~ReadOnlyFolder() {
    // The immutable flag has to go first, because the kernel refuses a permission change while it
    // is set.
    if (m_immutable) {
      int fd = ::open(m_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      int flags = 0;
      if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
        flags &= ~FS_IMMUTABLE_FL;
        ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
      }
      if (fd >= 0) ::close(fd);
    }
    fs::permissions(m_folder, fs::perms::owner_all);
  }
  ReadOnlyFolder(const ReadOnlyFolder&) = delete;
  ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;
  bool ok() const { return m_ok; }

 private:
  fs::path m_folder;
  bool m_ok = false, m_immutable = false;
};

}  // namespace

TEST(WriteFileAtomic, ReplacesTheContentAndLeavesNoTemporaryFile) {
  testsupport::TempDir dir;
  const std::string file = dir / "save.json";
  // The explicit length 8 keeps the bytes after the NUL. A short text after 1 MiB shows that
  // nothing of the longer file stays behind.
  const std::string contents[] = {"first", "", std::string("bin\0ary\xff", 8), std::string(1 << 20, 'x'), "last"};
  for (const auto& content : contents) {
    ASSERT_TRUE(WriteFileAtomic(file, content));
    EXPECT_EQ(ReadFile(file), content);
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"save.json"});
  }
  // A missing folder in a writable place is made on the way.
  ASSERT_TRUE(WriteFileAtomic(dir / "new/sub/prefs.json", "v"));
  EXPECT_EQ(ReadFile(dir / "new/sub/prefs.json"), "v");
}

TEST(WriteFileAtomic, FailsCleanlyWhereNoFileCanBeMade) {
  testsupport::TempDir dir;
  { std::ofstream(dir / "plain") << "keep"; }
  fs::create_directory(dir / "folder");
  struct Case {
    std::string target, why;
  } cases[] = {
      {"/proc/steelrank-test.json", "a folder no one may write into"},
      {"/proc/steelrank-none/sub/x.json", "a missing folder that cannot be made"},
      {dir / "plain/sub/x.json", "a missing folder below a plain file"},
      {dir / "folder", "a folder in the way of the file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_FALSE(WriteFileAtomic(c.target, "content"));
    EXPECT_FALSE(FileExists(c.target));
    EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"folder", "plain"}));
    EXPECT_TRUE(Names(dir / "folder").empty());
  }
  EXPECT_EQ(ReadFile(dir / "plain"), "keep");
}

TEST(WriteFileAtomic, KeepsTheOldFileInAReadOnlyFolder) {
  testsupport::TempDir dir;
  const std::string file = dir / "save.json";
  ASSERT_TRUE(WriteFileAtomic(file, "old"));
  // Declared after dir, so it is destroyed first and the folder is writable again when TempDir's
  // destructor runs.
  ReadOnlyFolder readOnly(dir.path());
  if (!readOnly.ok()) GTEST_SKIP() << "cannot make a folder read-only for this user";
  EXPECT_FALSE(WriteFileAtomic(file, "new"));
  EXPECT_EQ(ReadFile(file), "old");
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"save.json"});
}

TEST(ReadFile, GivesNothingForAMissingFileOrAFolder) {
  testsupport::TempDir dir;
  { std::ofstream(dir / "empty"); }
  // An empty file gives an empty string, which is a different answer from nullopt.
  EXPECT_EQ(ReadFile(dir / "empty"), "");
  EXPECT_TRUE(FileExists(dir / "empty"));
  for (const std::string& path : {dir / "missing", dir.path().string()}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(ReadFile(path), std::nullopt);
    EXPECT_FALSE(FileExists(path));
  }
}
