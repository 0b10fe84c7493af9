/*
 * Checks a packed record, sends it to the module and, only once the module has accepted it, copies
 * it into the state and redraws the controls and panels. It also holds the message for a Set
 * Config refused during sampling.
 */
#include "acquisition/set_config.h"

#include "device/log_colours.h"

namespace trelvan {

std::string SetConfigWhileSamplingMessage() {
  return "Set Config would change the module's configuration while sampling: the run's files keep the "
         "configuration it started with. Press Stop first!";
}

bool SetConfig(AcquisitionState& state, DeviceLibrary& device, AcquisitionHooks& hooks,
               const AdcConfig& packed) {
  if (packed.wPeriod == 0) {
    hooks.LogMessage("wPeriod can't set to 0!", LogRed);
    return false;
  }
  if (!device.ADCSetConfig(state.deviceIndex, &packed)) {
    hooks.LogMessage("Fail to SetConfig!", LogRed);
    return false;
  }
  hooks.LogMessage("successful SetConfig!", LogBlue);
  state.adcConfig = packed;
  hooks.RefreshControls();
  hooks.UpdateStatusPanels();
  return true;
}

}  // namespace trelvan
