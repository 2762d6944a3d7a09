// The save-file reader: any bytes in SaveData.es3 must either read back as a whole record or be
// refused (kept aside, a new player started); never a crash. A record that is read must write
// and read again to the same text.
#include <filesystem>
#include <fstream>

#include "data/game_data_manager.h"
#include "data/save_file.h"
#include "data/template_manager.h"
#include "engine/file_util.h"
#include "fuzz_support.h"

namespace {

void ClearScratch() {
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(fuzz::ScratchDir(), ec)) {
    std::filesystem::remove_all(e.path(), ec);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::InitGameSide();
  // A new player is built from the real item table.
  if (!TemplateManager::instance().LoadTemplates()) fuzz::Fail("the shipped tables do not load");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = fuzz::AsText(data, size);

  std::string error;
  const std::optional<GameData> decoded = SaveFile::Decode(text, error);
  if (decoded) {
    const std::string once = SaveFile::Encode(*decoded);
    std::string again_error;
    const auto again = SaveFile::Decode(once, again_error);
    if (!again) fuzz::Fail("a record that was read does not read back after writing");
    if (SaveFile::Encode(*again) != once) fuzz::Fail("writing a read record twice gives two texts");
  } else if (error.empty()) {
    fuzz::Fail("a refused save gives no reason");
  }

  // The same bytes as the file on disk, through the start-up path.
  ClearScratch();
  GameDataManager::ResetInstance();
  GameDataManager& manager = GameDataManager::instance();
  {
    std::ofstream out(manager.SaveFilePath(), std::ios::binary | std::ios::trunc);
    out.write(text.data(), std::streamsize(text.size()));
  }
  manager.LoadGameData();
  if (decoded.has_value() != (manager.lastLoadSource() == SaveFile::Source::main)) {
    fuzz::Fail("start-up and the reader disagree about the file");
  }
  if (!decoded) {
    // Refused: a new player was saved, and the old bytes were kept, not destroyed.
    std::string new_error;
    const auto written = engine::ReadFile(manager.SaveFilePath());
    if (!written || !SaveFile::Decode(*written, new_error)) fuzz::Fail("the new player's save does not read");
    bool kept = false;
    for (const auto& e : std::filesystem::directory_iterator(fuzz::ScratchDir())) {
      if (e.path().filename().string().find(".unreadable-") != std::string::npos) {
        kept = engine::ReadFile(e.path().string()) == std::string(text);
      }
    }
    if (!kept) fuzz::Fail("the refused file was not kept aside whole");
  }
  GameDataManager::ResetInstance();
  return 0;
}
