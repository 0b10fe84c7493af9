#pragma once
// One cycle of the module: eight 16-bit codes, AN1 to AN8.

#include <cstdint>

namespace trelvan {

constexpr int Channels = 8;
constexpr uint32_t CycleBytes = 16;

}  // namespace trelvan
