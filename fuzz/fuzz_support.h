// Shared start-up of the fuzz targets: a fake device (no real user folders), silent logs, the
// shipped resources, and a private temporary folder removed when the process ends.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "engine/log.h"
#include "engine/platform.h"

namespace fuzz {

// Stops the run with a message: libFuzzer records the input as a crash.
[[noreturn]] inline void Fail(const char* what) {
  std::fprintf(stderr, "fuzz invariant broken: %s\n", what);
  std::abort();
}

inline std::string_view AsText(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// A folder of this process under $TMPDIR (tmpfs is fastest), removed at exit.
inline const std::string& ScratchDir() {
  // Never destroyed: the exit handler below runs after static destructors.
  static const std::string* dir = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "steelrank-fuzz-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) Fail("cannot make a scratch folder");
    auto* path = new std::string(pattern);
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(ScratchDir(), ec);
    });
    return path;
  }();
  return *dir;
}

// The game side: fake platform whose data folder is the scratch folder, logs dropped.
inline engine::FakePlatform& InitGameSide() {
  static engine::FakePlatform* fake = [] {
    auto p = std::make_unique<engine::FakePlatform>();
    engine::FakePlatform* raw = p.get();
    raw->dataPath = ScratchDir();
    raw->configPath = ScratchDir();
    engine::Platform::Install(std::move(p));
    engine::SetLogSink([](engine::LogLevel, std::string_view) {});
    return raw;
  }();
  return *fake;
}

}  // namespace fuzz
