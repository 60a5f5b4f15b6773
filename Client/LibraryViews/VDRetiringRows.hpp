#pragma once
// The rows a table keeps while its list empties (Platform::SharedObjectListModel::setRetirer):
// out of sight and out of the pointer's reach, let go a few after each frame, so that no frame
// waits for the toolkit to take them all apart. The table's header stays. Main thread only.

#include "Client/Games/VDGameListModel.hpp"
#include "Platform/UI/StepsAfterFrames.hpp"

#include <functional>
#include <gtkmm/columnview.h>

class VDRetiringRows {
  public:
    // `retired`: told when the last row has gone.
    VDRetiringRows(Gtk::ColumnView &table, VDGameListModel &model, std::function<void()> retired);
    VDRetiringRows(const VDRetiringRows &) = delete;
    VDRetiringRows &operator=(const VDRetiringRows &) = delete;

    // After each change of the list: retires the rows the model kept, or shows the rows again
    // once it keeps none.
    void follow();
    bool retiring() const { return hidden_; }
    // Every row left goes now.
    void finish();

  private:
    // Lets go of rows for a slice of a frame; false once none is left.
    bool retireSome();
    void setRowsSeen(bool seen);

    Gtk::ColumnView &table_;
    VDGameListModel &model_;
    std::function<void()> retired_;
    Platform::StepsAfterFrames steps_;
    bool hidden_ = false;
};
