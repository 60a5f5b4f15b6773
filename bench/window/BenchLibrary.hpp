#pragma once
// The libraries the window benchmark starts the client with, written as archived records into
// a Products folder, and the pictures the stand-in store serves for them.
//
// A plain library has titles "Game 1xxxxx" and one small one-colour PNG at every address. A
// realistic one is what a person's library looks like: titles made of words (with articles,
// sequels, subtitles, accents and a few repeated ones), box shots (256x256) and badges (256x144)
// as JPEGs of a realistic size at addresses of their own, a share of installed games (a small
// application on disk, a size, play time and a last-played date), other games played once or
// never. Every library has a tenth of its records in a custom category.

#include "bench/window/ScreenWatch.hpp"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace OrvelleStandin {
class StandinStore;
}

namespace BenchWindow {

struct LibraryKind {
    std::string name;
    int count = 0;
    bool allShown = false;  // every record a demo: shown while signed out
    bool realistic = false; // varied titles, pictures and installed games
};

// Serves the benchmark's pictures in the store's picture folder, by the names records give
// them: "bench/plain/<i>.png" (the one-colour PNG) and "bench/box/<i>.jpg", "bench/badge/<i>.jpg"
// (JPEGs of a pool made at start, varied content, about 22 KB and 13 KB; name i answers picture
// i modulo the pool, so each record has addresses of its own and the client caches nothing
// across records).
class BenchPictures {
  public:
    explicit BenchPictures(OrvelleStandin::StandinStore &store);
    ~BenchPictures();
    BenchPictures(const BenchPictures &) = delete;
    BenchPictures &operator=(const BenchPictures &) = delete;

    std::string plainName(int index) const;
    std::string boxName(int index) const;
    std::string badgeName(int index) const;
    // Mean sizes of the pool's JPEGs, in bytes.
    std::size_t meanBoxBytes() const;
    std::size_t meanBadgeBytes() const;

  private:
    struct Pool;
    OrvelleStandin::StandinStore &store_;
    std::shared_ptr<Pool> pool_;
};

// Whether each of the pixels' rectangles (the middles of picture cells) shows a record's art, in
// colour or grey (a game not installed): the realistic pictures' black and white mark, or the
// plain picture's blue (or its grey). The missing-art placeholder (blue-greys, or their greys)
// has neither, nor has an empty cell.
bool showsArt(const PixelGrab &pixels);

// Writes the kind's records into `products`; installed games' applications go into `apps`.
void writeLibrary(const LibraryKind &kind, const std::filesystem::path &products, const std::filesystem::path &apps,
                  const BenchPictures &pictures);

} // namespace BenchWindow
