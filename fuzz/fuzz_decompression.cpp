// The packed text form (Base64 of gzip of UTF-8) as it arrives from the network: every input is
// taken both as packed text and as a raw gzip stream. What is accepted must be valid UTF-8 under
// the size cap and pack back to itself.
#include "data/string_compression_utility.h"
#include "fuzz_support.h"

using SCU = StringCompressionUtility;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::InitGameSide();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input = fuzz::AsText(data, size);

  const std::string text = SCU::DeCompression(input);
  if (!text.empty()) {
    if (!SCU::IsValidUtf8(text)) fuzz::Fail("unpacked text is not UTF-8");
    if (text.size() > SCU::kMaxInflatedBytes) fuzz::Fail("unpacked text is over the cap");
    if (SCU::DeCompression(SCU::Compression(text)) != text) fuzz::Fail("unpacked text does not pack back");
  }

  if (const auto bytes = SCU::FromBase64(input)) {
    const auto again = SCU::FromBase64(SCU::ToBase64(*bytes));
    if (!again || *again != *bytes) fuzz::Fail("Base64 does not round-trip");
  }

  if (const auto raw = SCU::GzipDecompress(input, 1 << 20)) {
    if (raw->size() > (1u << 20)) fuzz::Fail("inflated past the given cap");
    const auto back = SCU::GzipDecompress(SCU::GzipCompress(*raw), 1 << 20);
    if (!back || *back != *raw) fuzz::Fail("gzip does not round-trip");
  }
  return 0;
}
