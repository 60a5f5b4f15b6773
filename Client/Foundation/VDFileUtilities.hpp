#pragma once
// Small file utilities shared by the removal operations and the reset of the application.

#include <string>

// Moves the item ("~" expanded) into the Trash; 0 when moved, -1 (logged) when not.
int VDMoveToTrash(const std::string &path);

// Adds the owner-write bit to every folder, file and below the folder (folders after their
// contents); the folder itself is left as it is. Symbolic links are never followed, so
// nothing outside the tree changes. Entries that cannot be read are left alone.
void VDMakeTreeWritable(const std::string &folder);
