// Start-up and persistence costs: the three tables, the save file, packed records.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "data/game_data.h"
#include "data/record_json.h"
#include "data/save_file.h"
#include "data/template_manager.h"
#include "engine/platform.h"
#include "engine/resources.h"

namespace {

// Aborts on the first table that fails, so a broken load can never be reported as a fast one.
void LoadTables() {
  auto& tm = TemplateManager::instance();
  if (!tm.LoadCountryCodeTemplate() || !tm.LoadItemParamTemplate() || !tm.LoadLocalStringTemplate()) std::abort();
}

GameData NewPlayer() {
  // A function-local static runs its initialiser once, so the tables are loaded by the first
  // caller only, before ResetGameData; the comma gives it the value true.
  static bool loaded = (LoadTables(), true);
  (void)loaded;
  GameData data;
  data.ResetGameData();
  return data;
}

void BM_LoadThreeTables(benchmark::State& state) {
  for (auto _ : state) LoadTables();
}
BENCHMARK(BM_LoadThreeTables)->Unit(benchmark::kMillisecond);

void BM_SaveFileWriteAndRead(benchmark::State& state) {
  GameData data = NewPlayer();
  auto dir = std::filesystem::temp_directory_path() / "steelrank-bench-save";
  std::filesystem::create_directories(dir);
  SaveFile file((dir / "SaveData.es3").string());
  // One iteration is a full write and a full read of the same file; the folder is made before the
  // timing and removed after it.
  for (auto _ : state) {
    if (!file.Write(data)) std::abort();
    auto loaded = file.Load();
    benchmark::DoNotOptimize(loaded.data);
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_SaveFileWriteAndRead)->Unit(benchmark::kMillisecond);

void BM_PackArenaRecord(benchmark::State& state) {
  GameData data = NewPlayer();
  ArenaSaveData arena = data.GetArenaSaveData();
  for (auto _ : state) benchmark::DoNotOptimize(RecordJson::PackArenaSaveData(arena));
}
BENCHMARK(BM_PackArenaRecord)->Unit(benchmark::kMicrosecond);

void BM_UnpackArenaRecord(benchmark::State& state) {
  GameData data = NewPlayer();
  // Packed once outside the loop, so only unpacking is timed; the counter below reports this
  // string's size.
  std::string packed = RecordJson::PackArenaSaveData(data.GetArenaSaveData());
  for (auto _ : state) benchmark::DoNotOptimize(RecordJson::UnpackArenaSaveData(packed));
  state.counters["packed_bytes"] = static_cast<double>(packed.size());
}
BENCHMARK(BM_UnpackArenaRecord)->Unit(benchmark::kMicrosecond);

}  // namespace
