#pragma once
// The failures of the writes, each printed as a line, shared by a patch and
// by the finishing of a disc patched before: both pad and write the catalog
// sector the same way.

namespace vorlin {

inline constexpr const char* size_unknown = "Error finding the size of the ISO ... aborting";
inline constexpr const char* padding_failed = "Error padding ISO, the disk may be full ... aborting";
inline constexpr const char* catalog_write_failed = "Error writing boot catalog ... aborting";
inline constexpr const char* close_failed = "Error closing ISO, the disk may be full ... aborting";

}  // namespace vorlin
