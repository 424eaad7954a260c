#pragma once
// libisofs 1.5.4 reckons the Rock Ridge continuation areas of a folder with
// many long names at more sectors than it then writes: where a name's
// continuation has to start a new sector, its reckoning counts the padding
// up to that sector twice. Every sector behind such a folder then comes out
// earlier than the directory records, the path tables and the volume
// descriptors say it lies, and libisofs itself gives the image up as
// damaged once it is written.
//
// What libisofs writes of each folder is right in itself (its continuation
// areas are placed from the folder's reckoned place), so the image is mended
// by putting zero sectors behind each folder that came out short, into the
// room that the reckoning left for them. The mender follows the ECMA-119
// tree as it streams past: the primary volume descriptor gives the root's
// place and the L path table's, each folder's records give its subfolders'
// places, and libisofs writes the folders in the order of their places with
// the path tables right behind the last. Behind the first path table it
// lets every sector pass.

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace vorlin {

class directory_mender {
 public:
  struct step {
    std::uint32_t zeros_before = 0;  // zero sectors that go before this one
    // A folder written longer than reckoned, which no padding mends: its
    // path on the disc ("/" between Rock Ridge names); empty when none.
    std::optional<std::string> overlong_folder;
  };

  // The next 2048-byte sector that libisofs gave.
  step next(const std::uint8_t* sector);

  std::uint32_t zeros_added() const { return added_; }

 private:
  struct folder {
    std::uint32_t sectors = 0;
    std::string path;
  };
  enum class phase { before_descriptor, in_tree, passing };

  void read_descriptor(const std::uint8_t* sector);
  // The next place the tree stream must reach: the folder that follows the
  // current one, or the L path table.
  std::uint32_t next_start() const;
  bool starts_folder(const std::uint8_t* sector, std::uint32_t start) const;
  bool starts_path_table(const std::uint8_t* sector) const;
  void read_records(const std::uint8_t* sector, const folder& parent);

  phase phase_ = phase::before_descriptor;
  std::uint32_t streamed_ = 0;  // sectors that libisofs gave before this one
  std::uint32_t added_ = 0;     // zero sectors put in
  std::uint32_t root_ = 0;
  std::uint32_t path_table_ = 0;
  std::map<std::uint32_t, folder> folders_;  // by reckoned first sector
  std::optional<std::uint32_t> current_;     // the folder whose sectors are streaming
};

}  // namespace vorlin
