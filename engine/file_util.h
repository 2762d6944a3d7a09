#pragma once
#include <optional>
#include <string>

namespace engine {

std::optional<std::string> ReadFile(const std::string& path);
// Writes a temporary file in the same folder, flushes it to disk, then renames it over `path`,
// so a crash leaves either the old file or the new one, never a torn one.
bool WriteFileAtomic(const std::string& path, const std::string& content);
bool FileExists(const std::string& path);

// What occupies a path: nothing, a regular file (or a link to one), or something else a file
// cannot be read from or renamed over (a folder, a FIFO, a socket, a device, a dangling link).
// The flush WriteFileAtomic calls, for file (isFolder false) and folder; tests replace it to
// make a flush fail. Returns 0 or -1 with errno set, as fsync does.
using FlushFn = int (*)(int fd, bool isFolder);
void SetFlushForTests(FlushFn fn);  // nullptr restores fsync

enum class PathKind { Missing, File, Other };
PathKind KindOfPath(const std::string& path);
// A description of a path that is not a file ("a folder", "a FIFO", ...), for messages.
std::string DescribeNonFile(const std::string& path);

// Moves whatever is at `path` (file, folder, FIFO) to "<path><suffix>-<local time>", adding
// "-1", "-2", ... when that name is taken, so an earlier kept file is never replaced. The new
// name, or none when it could not be moved (the reason is logged).
std::optional<std::string> KeepAside(const std::string& path, const std::string& suffix);

}  // namespace engine
