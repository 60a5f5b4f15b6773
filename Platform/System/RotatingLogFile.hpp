#pragma once
// A log file that never grows past a size: once it reaches the cap it becomes "<name>.1"
// (the older ones move up to "<name>.<kept>", the oldest is dropped) and a new one starts.
// Safe from any thread; several processes may append to the same file.

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string_view>

namespace Platform {

class RotatingLogFile {
  public:
    RotatingLogFile(std::filesystem::path path, std::uintmax_t maximumBytes, int keptFiles);

    const std::filesystem::path &path() const { return path_; }

    // Appends the text (the caller ends it with a newline), making the folder when missing.
    // Answers whether it was written.
    bool append(std::string_view text);

  private:
    void rotate() const;

    std::filesystem::path path_;
    std::uintmax_t maximumBytes_;
    int keptFiles_;
    std::mutex mutex_;
};

} // namespace Platform
