#pragma once
#include <optional>
#include <string>

namespace engine {

std::optional<std::string> ReadFile(const std::string& path);
// Writes a temporary file in the same folder, flushes it to disk, then renames it over `path`,
// so a crash leaves either the old file or the new one, never a torn one.
bool WriteFileAtomic(const std::string& path, const std::string& content);
bool FileExists(const std::string& path);

}  // namespace engine
