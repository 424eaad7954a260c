#pragma once
// vorlin-boot's judgement of one file: a patched disc image, whose own
// apploader runs in the emulated boot ROM, or a bare DOL, which is first put
// on a disc in memory as vorlin -f would write it, or a PowerPC ELF, whose
// DOL (as vorlin-mkdisc converts it) is judged as a bare DOL is. The judgement holds every
// fact that the two reports print; nothing here prints, and the file is only
// ever read.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bootsim/boot_rom.h"
#include "disc/dol_header.h"
#include "disc/region.h"

namespace vorlin {

enum class input_kind {
  unreadable,     // the file cannot be opened or read
  not_a_file,     // a directory, FIFO, device or socket: never opened
  unpatched_iso,  // an ISO image whose system area is still empty
  neither,        // not a patched image, not a DOL
  image,          // a patched disc image
  bare_dol,       // a DOL file on its own
  elf,            // a PowerPC ELF executable, judged as the DOL it becomes
};

enum class boot_verdict {
  boots,         // the program starts, loaded as it is on the disc
  faulty_start,  // the program starts, but not as it is on the disc
  stops,         // the console halts, or cannot perform a read
  cannot_judge,  // the emulated run could not be completed
};

// 0 boots, 1 the console would stop or start the program damaged, 2 cannot judge.
int exit_status(boot_verdict verdict);

// Where the DOL lies on the disc, as the El Torito default entry names it.
struct dol_on_disc {
  std::uint32_t disc_offset = 0;  // load RBA times 2048
  std::uint32_t size = 0;         // sector count times 512
  dol_header header;
};

// A segment with a non-zero length: one that the apploader reads.
struct segment_check {
  dol_segment segment;
  std::uint32_t disc_offset = 0;  // of its first byte
  bool loaded = false;            // a read brought it from its place on the disc to its address
  bool checked = false;           // its bytes in memory were compared with the disc's
  std::optional<std::uint32_t> first_difference;  // address of the first byte that differs
};

struct bss_check {
  std::uint32_t address = 0;
  std::uint32_t length = 0;
  bool checked = false;
  std::optional<std::uint32_t> first_nonzero;
};

// Who a patched disc says it is: its disc header's game name, game code and
// maker code, and bi2's country code, whose region disc/region.h names.
struct disc_identity {
  std::string title;
  std::string game_id;  // game code and maker code, 6 characters
  std::uint32_t country_code = 0;
};

struct judgement {
  std::string path;
  input_kind kind = input_kind::unreadable;
  boot_verdict verdict = boot_verdict::cannot_judge;
  // For a bare DOL or an ELF: the catalog count of the disc built around
  // the DOL; empty when the DOL is too large for the catalog.
  std::optional<std::uint16_t> built_sector_count;
  // For an ELF: the size of the DOL it became; empty when it could not.
  std::optional<std::uint64_t> converted_dol_size;
  std::optional<disc_identity> identity;  // for a patched disc image
  std::optional<boot_run> run;  // empty when nothing was run
  std::optional<dol_on_disc> dol;  // known once the apploader read the DOL's header
  std::vector<segment_check> segments;
  std::optional<bss_check> bss;
  // Why the console would stop when the apploader said nothing of it, or why
  // the file cannot be judged.
  std::string reason;
  // For a file that cannot be opened or read: the system's reason alone
  // ("Input/output error", or "unexpected end of file"), which `reason`
  // gives after the file's name.
  std::string file_failure;
  // What the console would find wrong after a start, or in the reads, or in
  // a bare DOL's file.
  std::vector<std::string> faults;
  // What the console would not object to, but the user should know.
  std::vector<std::string> warnings;
};

judgement judge_file(const std::string& path);

// The segment's name as vorlin -c prints it: "TS 00" to "TS 06", "DS 00" to "DS 10".
std::string segment_name(const dol_segment& segment);

// The step that a loader_main call reported ("step %d"), if it did.
std::optional<int> reported_step(const boot_run& run, int main_call);

}  // namespace vorlin
