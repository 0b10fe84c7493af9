/*
 * Empties the store and resets every view of it; Clear Buff builds on this. It drops waiting
 * cycles and pause summaries first, then empties the store. With a module open, it then zeroes
 * trigCnt and resends the whole record.
 */
#include "acquisition/store_clear.h"

#include "acquisition/poll.h"

namespace trelvan {

void ClearSampleStore(AcquisitionState& state, StoreViews& views) {
  views.ResetWaveStart();
  // Counted so a caller can compare before and after to see that the store was emptied during a
  // call, as ReadOnce does around ending a pause.
  ++state.storeEmptyings;
  state.store.Restart();  // before the table reset: its scroll event must find it empty
  state.run.storeOfRun = false;
  state.health.saveFailed = false;
  if (!state.paused()) state.health.pauseOpen = false;
  views.ResetTableView();
  for (ChannelStats& stats : state.channelStats) stats = ChannelStats{};
  views.ClearStatsDisplay();
  views.ClearWaveSeries();
  views.UpdateStatusPanels();
  views.RefreshWaveLabels();
}

std::string ClearBuffWhileSamplingMessage() {
  return "Clear Buff would empty the store while sampling: its cycles belong to the run. Press Stop first!";
}

void ClearBuff(AcquisitionState& state, DeviceLibrary& device, AcquisitionHooks& hooks) {
  DropWaitingCycles(state, hooks);
  state.health.pauseSummary.clear();
  hooks.ForgetAutoSaveReports();
  ClearSampleStore(state, hooks);
  if (state.deviceIndex != NoDevice) {
    state.adcConfig.trigCnt = 0;
    device.ADCSetConfig(state.deviceIndex, &state.adcConfig);
  }
}

}  // namespace trelvan
