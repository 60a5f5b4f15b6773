#pragma once
// Ties a recycled cell to the game record it shows. Records announce changes on the thread
// that makes them (downloads change them on workers, under the record's lock), so the
// observer never touches the cell or the record: it only queues one refresh on the main
// loop, coalescing bursts. Each bind starts a new generation; a refresh queued for an
// earlier one is dropped, so an unbound or rebound cell never shows a stale record. The cell
// may be told when it starts and stops showing a record (a picture it shows is kept meanwhile).

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class VDGame;

class VDGameCellBinding {
  public:
    using Refresh = std::function<void(VDGame &game)>;
    using Shows = std::function<void(VDGame &game, bool shown)>;

    // shows: told true when the cell first refreshes from a record, false when it stops
    // showing it (unbound, or bound to another), while the record lives.
    explicit VDGameCellBinding(Refresh refresh, Shows shows = {});
    ~VDGameCellBinding();
    VDGameCellBinding(const VDGameCellBinding &) = delete;
    VDGameCellBinding &operator=(const VDGameCellBinding &) = delete;

    // Main thread. Refreshes at once, then on every change of the record; told not to, it
    // neither refreshes nor watches the record until show(): a list binds many rows it never
    // shows, and a scroll binds them all again at each step.
    void bind(const std::shared_ptr<VDGame> &game, bool refreshAtOnce = true);
    void unbind();
    std::shared_ptr<VDGame> game() const { return game_.lock(); }
    // Refreshes now from the bound record and on its every change from then on (main thread).
    void show();
    // Refreshes now from the bound record (main thread).
    void refreshNow();

  private:
    void observe();

    struct Shared {
        std::atomic<std::uint64_t> generation{0};
        std::atomic<bool> queued{false};
        bool alive = true; // main thread only
    };

    Refresh refresh_;
    Shows shows_;
    std::weak_ptr<VDGame> game_;
    std::uint64_t token_ = 0;
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};
