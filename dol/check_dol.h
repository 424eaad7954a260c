#pragma once
// The -c job: reads a DOL file's header, prints its segment table and judges
// whether the console will start the program.

#include <cstdio>

namespace vorlin {

// Prints to `out` (standard output in the tool). Returns 1 when a verdict was
// printed, a negative one included; 0 when the file cannot be opened or its
// header is not a DOL header.
int check_dol(const char* path, std::FILE* out = stdout);

}  // namespace vorlin
