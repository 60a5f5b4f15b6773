#pragma once
// Depth-first walk below a folder with the C directory reader. Symbolic links are reported
// as links and never followed; the entry type comes from readdir and only costs an lstat
// when the file system does not report it.

#include <functional>
#include <string>

namespace Platform {

class DirectoryWalker {
  public:
    enum class Kind { Directory, File, SymbolicLink, Other };
    enum class Action { Continue, SkipChildren, Stop };

    struct Entry {
        const std::string &path;
        Kind kind;
        int depth; // 1 for the entries of the root itself
    };

    using Visitor = std::function<Action(const Entry &)>;
    // Called for a folder that cannot be read (the root included); false stops the walk.
    using ErrorHandler = std::function<bool(const std::string &path, int errnoValue)>;
    // Called for a folder after all its entries.
    using LeaveHandler = std::function<void(const std::string &path)>;

    // Visits every entry below root (not root itself), parents before their contents.
    // Answers false when the visitor or the error handler stopped the walk, or when the root
    // cannot be read.
    static bool walk(const std::string &root, const Visitor &visit, const ErrorHandler &onError = {},
                     const LeaveHandler &onLeave = {});

    // folder + "/" + name, without doubling a trailing slash.
    static std::string childPath(const std::string &folder, const char *name);
};

} // namespace Platform
