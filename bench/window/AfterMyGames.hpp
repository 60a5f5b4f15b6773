#pragma once
// What the client's whole family of processes does after My Games is opened: when every one of
// its threads has come to rest, and its memory and processor time 90 seconds after the click.
// The main loop's own rest says nothing of the work of other threads (pictures fetched,
// checked and made into textures, the library's writing), nor of the web processes.

#include "bench/window/BenchLibrary.hpp"
#include "bench/window/ProcessFamily.hpp"

#include <string>
#include <vector>

namespace BenchWindow {

struct AfterMyGames {
    bool uncounted = false;            // a start whose figures are not kept: nothing waited for
    std::vector<double> atRest;        // s from the click to the first second no thread worked in
    std::vector<double> clientRss;     // MiB, the client, 90 s after the click
    std::vector<double> familyPss;     // MiB, the client, its web processes and its helper
    std::vector<double> processor;     // s of processor time the family used in those 90 s
};

class AfterMyGamesWatch {
  public:
    // Reads the processor time the family has used so far: made just before the click.
    explicit AfterMyGamesWatch(const ProcessFamily &family);
    // The press on My Games was sent at `at`.
    void clicked(double at) { clicked_ = at; }
    // Waits until no thread of the family has used the processor for a second, for at most
    // `limit` seconds after the click; notes the seconds from the click to the start of that
    // quiet second (infinity when none came).
    void awaitRest(AfterMyGames &figures, double limit = 60) const;
    // Waits until `after` seconds past the click and reads the family's memory and the
    // processor time it used since the click.
    void readLater(AfterMyGames &figures, double after = 90) const;

  private:
    const ProcessFamily &family_;
    double processorBefore_;
    double clicked_ = 0;
};

// One column of the window table: its name, its library and the program it runs.
struct AfterMyGamesColumn {
    std::string name;
    LibraryKind kind;
    std::string bundle;
    const AfterMyGames *figures;
};

// The rows of these figures beside their goals, in the window table's layout; a realistic
// library's memory beside the plain library's of the same size and filter, run by the same
// program.
void printAfterMyGames(const std::vector<AfterMyGamesColumn> &columns);

} // namespace BenchWindow
