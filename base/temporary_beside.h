#pragma once
// A file replaced through a temporary: the temporary is made beside the
// target, so that the rename stays inside one file system, hidden by a
// leading dot, and renamed onto the target only once it is whole. A stop
// before the rename leaves what was there before. POSIX only, as the tools
// that put files in place this way are.

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace vorlin {

// The hidden name ".NAME.XXXXXX" for a target named NAME, or, where that
// would be longer than the folder allows a name to be, NAME's first bytes
// in the same pattern at NAME's own length, so that the temporary fits
// wherever the target fits. A name is never cut inside a UTF-8 character.
std::string temporary_name_for(const std::string& target_name, std::size_t longest_name);

// Where a temporary for `target` is made: the target's folder ("." for a
// bare name) and the mkstemp pattern of the temporary's path in it.
struct temporary_place {
  std::string folder;
  std::string pattern;
};
temporary_place temporary_place_beside(const std::string& target);

// The permissions that creating a file gives: 0666 less the umask.
mode_t new_file_mode();

// Renames the temporary onto the target. False, with errno set, when the
// rename fails. The file is whole under its name once this returns true; a
// folder that cannot be synced afterwards (some file systems refuse) only
// leaves the rename to the system's own time: a power loss before it brings
// back the old file, never half of one.
bool rename_into_place(const std::string& temporary, const std::string& target);

}  // namespace vorlin
