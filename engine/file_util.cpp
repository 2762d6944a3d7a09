#include "engine/file_util.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/log.h"

namespace engine {
namespace fs = std::filesystem;

namespace {
int RealFlush(int fd, bool) { return ::fsync(fd); }
FlushFn g_flush = RealFlush;
}  // namespace

void SetFlushForTests(FlushFn fn) { g_flush = fn ? fn : RealFlush; }

std::optional<std::string> ReadFile(const std::string& path) {
  // A folder opens as a stream that reads as empty, and opening a FIFO waits for a writer: only
  // regular files are read.
  if (KindOfPath(path) == PathKind::Other) {
    errno = EISDIR;
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return ss.str();
}

bool FileExists(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

PathKind KindOfPath(const std::string& path) {
  std::error_code ec;
  fs::file_status own = fs::symlink_status(path, ec);
  if (ec || !fs::exists(own)) return PathKind::Missing;
  return fs::is_regular_file(fs::status(path, ec)) && !ec ? PathKind::File : PathKind::Other;
}

std::string DescribeNonFile(const std::string& path) {
  std::error_code ec;
  fs::file_status st = fs::symlink_status(path, ec);
  if (fs::is_symlink(st) && !fs::exists(fs::status(path, ec))) return "a link to nothing";
  st = fs::status(path, ec);
  if (fs::is_directory(st)) return "a folder";
  if (fs::is_fifo(st)) return "a FIFO";
  if (fs::is_socket(st)) return "a socket";
  if (fs::is_block_file(st) || fs::is_character_file(st)) return "a device";
  return "not a regular file";
}

std::optional<std::string> KeepAside(const std::string& path, const std::string& suffix) {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
  for (int n = 0; n < 1000; ++n) {
    std::string target = path + suffix + "-" + stamp + (n ? "-" + std::to_string(n) : std::string());
    // link() refuses an existing name, so an earlier kept file is never replaced.
    if (::link(path.c_str(), target.c_str()) == 0) {
      ::unlink(path.c_str());
      return target;
    }
    if (errno == EEXIST) continue;
    // Folders and file systems without hard links: rename, after checking the name is free.
    std::error_code ec;
    if (fs::exists(fs::symlink_status(target, ec))) continue;
    if (::rename(path.c_str(), target.c_str()) != 0) {
      LogError("[KeepAside] cannot move {} aside: {}", path, std::strerror(errno));
      return std::nullopt;
    }
    return target;
  }
  LogError("[KeepAside] cannot move {} aside: no free name", path);
  return std::nullopt;
}

bool WriteFileAtomic(const std::string& path, const std::string& content) {
  fs::path target(path);
  std::error_code ec;
  if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
  std::string tmp = path + ".tmp" + std::to_string(::getpid());
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    LogError("[WriteFileAtomic] cannot create {}: {}", tmp, std::strerror(errno));
    return false;
  }
  const char* p = content.data();
  size_t left = content.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      LogError("[WriteFileAtomic] write to {} failed: {}", tmp, std::strerror(errno));
      ::close(fd);
      ::unlink(tmp.c_str());
      return false;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  // Close even when the flush failed, or the descriptor leaks.
  const int syncErr = g_flush(fd, false) != 0 ? errno : 0;
  const int closeErr = ::close(fd) != 0 ? errno : 0;
  if (syncErr != 0 || closeErr != 0) {
    LogError("[WriteFileAtomic] flush of {} failed: {}", tmp, std::strerror(syncErr != 0 ? syncErr : closeErr));
    ::unlink(tmp.c_str());
    return false;
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    LogError("[WriteFileAtomic] rename to {} failed: {}", path, std::strerror(errno));
    ::unlink(tmp.c_str());
    return false;
  }
  // The rename is durable only once the folder is flushed; until then a power cut may bring back
  // the old file, so a failure here is a failed write.
  std::string dir = target.has_parent_path() ? target.parent_path().string() : ".";
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) {
    LogError("[WriteFileAtomic] cannot open the folder of {} to flush it: {}", path, std::strerror(errno));
    return false;
  }
  const int dirSyncErr = g_flush(dfd, true) != 0 ? errno : 0;
  ::close(dfd);
  if (dirSyncErr != 0) {
    LogError("[WriteFileAtomic] flush of the folder of {} failed: {}", path, std::strerror(dirSyncErr));
    return false;
  }
  return true;
}

}  // namespace engine
