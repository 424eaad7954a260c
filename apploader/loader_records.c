/* The records start as zeros and the buffer as the project's web address. All
   three are initialised data, so that the raw image carries them (a trailing
   zero-initialised section would not be part of it). */
#include "loader_records.h"

#include "base/project_identity.h"

struct loader_state loader_state = {0, 0, 0, 0, 0, 0};
struct dol_state dol_state = {0, 0, 0, 0, 0};

/* Placed last in the image by the linker script. */
__attribute__((aligned(32), section(".sector_buffer")))
union sector_buffer_view sector_buffer = {.bytes = PROJECT_WEB_ADDRESS};
