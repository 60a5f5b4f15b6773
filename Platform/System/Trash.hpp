#pragma once
// The freedesktop Trash: moving items into the Trash of their volume, and telling whether
// a path lies in a Trash.

#include "Platform/Core/Error.hpp"

#include <optional>
#include <string>

namespace Platform {

class Trash {
  public:
    static constexpr const char *domain = "Trash";

    // The path of what `path` names on disk, as the kernel walks it, written without ".",
    // ".." or a link before its last name; a link as the last name stays that link. It is
    // what trashItem moves, so that a check made on it judges exactly that item. nullopt
    // (errno set) when the path leads nowhere.
    static std::optional<std::string> resolvedItemPath(const std::string &path);

    // Moves the item into the Trash of its volume: the one resolvedItemPath names, never the
    // one the path's text would name once its ".." were dropped. On success, trashedPath
    // (when given) receives where the item now lies, or nullopt when that cannot be found out.
    static bool trashItem(const std::string &path, std::optional<std::string> *trashedPath = nullptr,
                          Error *error = nullptr);

    // True when the path is, or lies inside, the "files" folder of the user's Trash
    // ($XDG_DATA_HOME/Trash) or of a volume's ".Trash-$uid" or ".Trash/$uid".
    static bool isInTrash(const std::string &path);

    // $XDG_DATA_HOME/Trash
    static std::string homeTrashFolder();
};

} // namespace Platform
