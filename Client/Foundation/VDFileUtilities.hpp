#pragma once
// Small file utilities shared by the removal operations and the reset of the application.

#include <string>

// Moves the item ("~" expanded) into the Trash; 0 when moved, -1 (logged) when not.
int VDMoveToTrash(const std::string &path);

// Adds the owner-write bit to every folder and file below the folder (folders after their
// contents), and to the folder itself when asked, by descriptor on the folder's own mount: no
// link is followed, the folder's own name included, and nothing on a file system mounted
// inside changes. Entries that cannot be read are left alone.
void VDMakeTreeWritable(const std::string &folder, bool folderItselfToo = false);
