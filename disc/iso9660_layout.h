#pragma once
// Byte offsets of the ISO 9660 records that the volume reader and the
// writer's checks look into, by the standard's numbering: volume
// descriptors (ECMA-119 8.4), directory records (ECMA-119 9.1), path table
// records (ECMA-119 9.4), and the System Use Sharing Protocol and Rock Ridge
// entries inside directory records.

#include <cstddef>
#include <cstdint>

namespace vorlin::iso9660_layout {

// Volume descriptor fields (ECMA-119 8.4), by byte offset in the sector; the
// type byte, the standard identifier, the first descriptor's sector and the
// boot record's and the set terminator's types are el_torito.h's.
inline constexpr std::size_t volume_space_size_at = 80;  // both-endian 32-bit: little-endian first
inline constexpr std::size_t escape_sequences_at = 88;   // Joliet's "%/@", "%/C" or "%/E"
inline constexpr std::size_t path_table_size_at = 132;
inline constexpr std::size_t path_table_l_at = 140;
inline constexpr std::size_t optional_path_table_l_at = 144;
inline constexpr std::size_t path_table_m_at = 148;  // big-endian
inline constexpr std::size_t optional_path_table_m_at = 152;
inline constexpr std::size_t root_record_at = 156;

inline constexpr std::uint8_t primary_type = 1;
inline constexpr std::uint8_t supplementary_type = 2;

// Directory record fields (ECMA-119 9.1).
inline constexpr std::size_t record_length_at = 0;
inline constexpr std::size_t record_extent_at = 2;
inline constexpr std::size_t record_data_length_at = 10;
inline constexpr std::size_t record_flags_at = 25;
inline constexpr std::size_t record_name_length_at = 32;
inline constexpr std::size_t record_name_at = 33;
inline constexpr std::uint8_t directory_flag = 0x02;
inline constexpr std::uint8_t multi_extent_flag = 0x80;

// System Use Sharing Protocol and Rock Ridge entries: a 2-letter signature,
// the entry's length, its version, then its data.
inline constexpr std::size_t susp_length_at = 2;
inline constexpr std::size_t susp_header_size = 4;
inline constexpr std::size_t sp_skip_at = 6;
inline constexpr std::size_t ce_block_at = 4;
inline constexpr std::size_t ce_offset_at = 12;
inline constexpr std::size_t ce_length_at = 20;
inline constexpr std::size_t nm_flags_at = 4;
inline constexpr std::size_t nm_name_at = 5;
inline constexpr std::uint8_t nm_current_or_parent = 0x06;
inline constexpr std::size_t px_mode_at = 4;

// Path table records (ECMA-119 9.4): the root's comes first.
inline constexpr std::size_t path_record_name_length_at = 0;
inline constexpr std::size_t path_record_extent_at = 2;  // little-endian in the L table
inline constexpr std::size_t path_record_parent_at = 6;
inline constexpr std::size_t path_record_name_at = 8;

}  // namespace vorlin::iso9660_layout
