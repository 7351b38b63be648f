#pragma once
// The readings of this run for the trend tab. The main window keeps them
// from the first good cycle on, whether or not the tab has been opened: the
// tab is built when it is first shown and draws what was kept.
#include <cstdint>

#include "core/monitoring/pack_status.h"
#include "core/monitoring/trend_model.h"

namespace mt::gui {

class LiveTrend {
 public:
  // The address polled from now on. The next reading of a board at another
  // address than the history's starts the history afresh (a look at the
  // all-packs pages and back keeps it).
  void SetBoardAddress(int address) { address_ = address; }
  void Add(const PackStatus& status, int64_t timeMs) {
    if (address_ != historyAddress_) {
      model_.Reset(TrendModel::kDefaultCapacity);
      historyAddress_ = address_;
    }
    model_.Append(TrendRecordFromStatus(status, timeMs));
  }
  const TrendModel& Model() const { return model_; }

 private:
  TrendModel model_;
  int address_ = 0;
  int historyAddress_ = 0;
};

}  // namespace mt::gui
