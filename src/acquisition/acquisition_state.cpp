/*
 * Builds the store and a ReadBufferBytes read buffer whose bytes start uninitialised.
 */
#include "acquisition/acquisition_state.h"

namespace trelvan {

AcquisitionState::AcquisitionState(uint32_t storeCapacity, bool keepVolts)
    : store(storeCapacity, keepVolts), readBuffer(std::make_unique_for_overwrite<uint8_t[]>(ReadBufferBytes)) {}

}  // namespace trelvan
