// The record readers behind the server fields "game_data" (a cloud save) and "save_data" (an
// arena snapshot). The first byte picks the record and whether the rest is taken as packed text
// already or is JSON text to pack first (so the JSON reader is reached past gzip's checksum).
// A record that is read must pack and read back to the same text.
#include "data/record_json.h"
#include "data/string_compression_utility.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::InitGameSide();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool arena = data[0] & 1;
  const bool packed = data[0] & 2;
  const std::string_view rest = fuzz::AsText(data + 1, size - 1);
  const std::string input = packed ? std::string(rest) : StringCompressionUtility::Compression(rest);

  if (arena) {
    const auto record = RecordJson::UnpackArenaSaveData(input);
    if (!record) return 0;
    const std::string text = RecordJson::ArenaSaveDataToText(*record);
    const auto again = RecordJson::UnpackArenaSaveData(RecordJson::PackArenaSaveData(*record));
    if (!again || RecordJson::ArenaSaveDataToText(*again) != text) fuzz::Fail("a snapshot does not round-trip");
  } else {
    const auto record = RecordJson::UnpackGameData(input);
    if (!record) return 0;
    const std::string text = RecordJson::GameDataToText(*record);
    const auto again = RecordJson::UnpackGameData(RecordJson::PackGameData(*record));
    if (!again || RecordJson::GameDataToText(*again) != text) fuzz::Fail("game data does not round-trip");
  }
  return 0;
}
