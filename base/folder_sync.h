#pragma once
// A rename is only a change to the folder that holds the file: until the
// folder itself reaches the disk, a power loss may bring back the old name's
// file. POSIX only, as the tools that rename files into place are.

#include <string>

namespace vorlin {

// Waits until the folder that holds `file_path` is on the disk (fsync).
// False, with errno set, when it cannot be opened or synced; some file
// systems refuse to sync a folder at all.
bool sync_folder_of(const std::string& file_path);

}  // namespace vorlin
