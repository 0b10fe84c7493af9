// Sidecars and run indexes of any text: reading them never crashes nor
// throws, and what is read holds only values a reader can use (finite
// conversions, positive periods, plain file names).

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "recording/recording_meta.h"

using namespace trelvan;

namespace {

void CheckConversion(const RecordedConversion& c) {
  FUZZ_EXPECT(std::isfinite(c.fullScaleVolts));
  for (const float f : c.factors) FUZZ_EXPECT(std::isfinite(f));
  if (c.periodUs) FUZZ_EXPECT(std::isfinite(*c.periodUs) && *c.periodUs > 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string reason;
  if (const auto sidecar = ParseSidecar(text, &reason)) {
    CheckConversion(sidecar->conversion);
  } else {
    FUZZ_EXPECT(!reason.empty());
  }
  reason.clear();
  if (const auto index = ParseRunIndex(text, &reason)) {
    CheckConversion(index->conversion);
    for (const IndexedFile& f : index->files) {
      FUZZ_EXPECT(!f.name.empty() && f.name.find('/') == std::string::npos);
    }
  } else {
    FUZZ_EXPECT(!reason.empty());
  }
  (void)ParseUtcText(text);
  return 0;
}
