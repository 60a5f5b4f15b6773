#pragma once
// Textures of box art, made on threads of their own and kept for the pictures drawn lately.
// A list binds hundreds of rows around the few it shows and a scroll binds them all again:
// making a picture's texture (decoding its file, drawing its overlay) on the main thread at
// each draw cost frames. Here a view asks for the texture it lacks, draws its placeholder
// meanwhile and is told on the main thread when the texture is ready; a picture drawn
// again finds its texture kept. Keyed by picture, scale and fit: records keep the same
// picture object while what it shows stays the same. A texture fitted to the pixels a view
// draws it in is drawn by the renderer as it is: scaling a large picture down at every frame
// (and copying all of its pixels first) was most of a table frame's drawing. The newest wish
// is made first, and a wish made during a scroll whose view moved on to another picture before
// it stood a moment is dropped unmade.
// Main thread, apart from the workers' own part.

#include "Platform/UI/Image.hpp"

#include <gdkmm/texture.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

// The texture's size in pixels and the radius of its rounded corners; none (0 x 0): the
// picture's own size at the scale.
struct BoxshotFit {
    int width = 0;
    int height = 0;
    int cornerRadius = 0;
    bool operator==(const BoxshotFit &) const = default;
};

class BoxshotTextures {
  public:
    using Ready = std::function<void(const Glib::RefPtr<Gdk::Texture> &)>;
    using Wish = std::uint64_t; // 0: none
    using Fit = BoxshotFit;

    // The one the views share; it lives as long as the process.
    static BoxshotTextures &shared();

    // The kept texture of the picture at that scale and fit, or nullptr.
    Glib::RefPtr<Gdk::Texture> find(const Platform::ImageRef &picture, int scale, Fit fit = {});
    // Has the texture made; `ready` gets it on the main thread (never inline), nullptr when
    // the picture makes none.
    // The answer withdraws the wish through forget().
    Wish ask(const Platform::ImageRef &picture, int scale, Ready ready)
    {
        return ask(picture, scale, {}, std::move(ready));
    }
    Wish ask(const Platform::ImageRef &picture, int scale, Fit fit, Ready ready);
    void forget(Wish wish);
    // How long a wish made while a view moves stands before its texture is made: a row that a
    // scroll passes in a frame or two is forgotten before its picture is decoded, and the frames
    // keep the processors. A view at rest (a sort, a search, a first draw) shows the rows it
    // asks for where they stay: theirs are made at once. Tests hold one back as long as they look.
    static constexpr std::chrono::milliseconds defaultSettle{40};
    void setSettle(std::chrono::milliseconds settle) { settle_ = settle; }

    // The texture a worker makes: the picture drawn at the scale, then into the fit.
    static Glib::RefPtr<Gdk::Texture> make(const Platform::ImageRef &picture, int scale, Fit fit);

    // Kept textures and wishes not yet answered (for tests).
    std::size_t keptCount() const { return kept_.size(); }
    std::size_t waitingCount() const;
    // Textures asked for and not made yet (for tests).
    std::size_t unmadeCount() const;

    // 16 MiB: some four hundred rows of art at 100 x 100, twice what a list keeps bound.
    explicit BoxshotTextures(std::size_t byteLimit = 16u * 1024 * 1024);
    BoxshotTextures(const BoxshotTextures &) = delete;
    BoxshotTextures &operator=(const BoxshotTextures &) = delete;
    ~BoxshotTextures();

  private:
    struct Key {
        const Platform::Image *picture;
        int scale;
        Fit fit;
        bool operator==(const Key &) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key &key) const
        {
            return std::hash<const void *>()(key.picture) ^ (std::size_t(key.scale) << 1) ^
                   (std::size_t(key.fit.width) << 5) ^ (std::size_t(key.fit.height) << 19) ^
                   (std::size_t(key.fit.cornerRadius) << 33);
        }
    };
    struct Kept {
        std::weak_ptr<const Platform::Image> picture; // the key's address names it only while it lives
        Glib::RefPtr<Gdk::Texture> texture;
        std::size_t bytes = 0;
        std::list<Key>::iterator recency;
    };
    struct Job {
        Platform::ImageRef picture;
        int scale = 1;
        Fit fit;
        std::uint64_t asked = 0; // the latest wish's number: the newest is made first
        std::chrono::steady_clock::time_point due; // when a worker may make it
        bool started = false;
        std::map<Wish, Ready> waiting;
    };

    void work();
    void deliver(const Key &key, const Platform::ImageRef &picture, const Glib::RefPtr<Gdk::Texture> &texture);
    void keep(const Key &key, const Platform::ImageRef &picture, const Glib::RefPtr<Gdk::Texture> &texture);

    std::chrono::milliseconds settle_ = defaultSettle; // main thread

    const std::size_t byteLimit_;
    // Main thread only.
    std::unordered_map<Key, Kept, KeyHash> kept_;
    std::list<Key> recency_; // most recent first
    std::size_t bytes_ = 0;

    // Shared with the workers.
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::unordered_map<Key, Job, KeyHash> jobs_;
    std::unordered_map<Wish, Key> wishes_;
    std::uint64_t nextNumber_ = 1;
    // Two: a sort or a search shows a screenful of new pictures at once, and the main thread
    // rests while they are made, so a two-core machine keeps both cores at them.
    static constexpr int workerCount = 2;
    std::vector<std::thread> workers_;
    bool workersStarted_ = false;
    bool detached_ = false;
    bool stopping_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
