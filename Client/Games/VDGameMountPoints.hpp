#pragma once
// How many live game records hold a mount point. The quit detaches those; a library of tens
// of thousands of records, none of them mounted, is then not walked at all.

#include <cstddef>

std::size_t VDGameRecordsWithMountPoint();
