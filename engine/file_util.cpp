/*
 * Reads whole files, checks that they exist, and replaces them in one step. Failures come back as
 * nullopt or false, and only the writer logs them. Its order matters: the data is written, flushed
 * and closed before the rename, because renaming first could leave an incomplete file under the
 * final name after a crash.
 */
#include "engine/file_util.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/log.h"

namespace engine {
namespace fs = std::filesystem;

std::optional<std::string> ReadFile(const std::string& path) {
  // A folder opens as a stream that reads as empty; it is not a file.
  std::error_code ec;
  // A missing path gives false here and then fails to open below.
  if (fs::is_directory(path, ec)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  ss << in.rdbuf();
  // An empty file sets the fail bit on ss, not on in, so it still returns an empty string.
  if (in.bad()) return std::nullopt;
  return ss.str();
}

bool FileExists(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

bool WriteFileAtomic(const std::string& path, const std::string& content) {
  fs::path target(path);
  std::error_code ec;
  // An error here is not checked; it surfaces when the temporary file cannot be created.
  if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
  // The process id keeps two processes writing the same path from sharing a temporary file.
  std::string tmp = path + ".tmp" + std::to_string(::getpid());
  // The rename keeps this mode, so the final file is readable and writable by its owner only.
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
    // A write may take fewer bytes than asked, so the loop goes on from where it stopped.
    p += n;
    left -= static_cast<size_t>(n);
  }
  // Close even when the flush failed, or the descriptor leaks.
  const int syncErr = ::fsync(fd) != 0 ? errno : 0;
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
  // Make the rename itself durable.
  std::string dir = target.has_parent_path() ? target.parent_path().string() : ".";
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return true;
}

}  // namespace engine
