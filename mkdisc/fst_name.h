#pragma once
// The bytes of a file's or folder's name in the FST. The console's disc
// tools read the same bytes two ways, on every disc whatever its region:
// wit as Latin-1, dolphin-tool as Shift-JIS (disc/shift_jis.h), which skips
// every byte that begins no character of it. So the names beyond ASCII that
// PCs write in UTF-8 are given bytes that both read whole, and that show
// the name as it is in one of them where that can be:
//
// - ASCII: as it is, for both.
// - A name whose every character Shift-JIS has: in Shift-JIS, which
//   dolphin-tool shows as it is and wit as other Latin-1 characters.
// - Else a name whose every character beyond ASCII is one of Latin-1's
//   signs and capitals, ¡ to ß: in Latin-1, which wit shows as it is and
//   dolphin-tool as half-width katakana, one for each (Straße as Straﾟe).
// - Any other: each character that Shift-JIS has in Shift-JIS, each other
//   byte of the name as %XX, its value in hexadecimal (é as %C3%A9), and %
//   itself as %25, so that percent-decoding what dolphin-tool shows gives
//   the name back.
//
// Two names of one form never get the same bytes; names of different forms
// can (Über in Latin-1 is ﾜber in Shift-JIS), which the FST's builder
// refuses.

#include <string>
#include <string_view>

namespace vorlin {

enum class fst_name_form { ascii, shift_jis, latin1, escaped };

struct fst_name {
  std::string bytes;
  fst_name_form form = fst_name_form::ascii;
};

// The FST's name for a Rock Ridge name (UTF-8, or any bytes but '/' and 0).
fst_name fst_name_for(std::string_view rock_ridge_name);

// What each tool shows for an FST name, in UTF-8: the names of the files
// that it extracts.
std::string as_dolphin_tool_shows(std::string_view fst_bytes);
std::string as_wit_shows(std::string_view fst_bytes);

// "dolphin-tool shows X, wit Y", or "dolphin-tool and wit show X", for
// printing: the C1 control characters that Latin-1 reads from 0x80 to 0x9F
// are written \u0080 to \u009F, so that a terminal takes none for a command.
std::string what_the_tools_show(std::string_view fst_bytes);

// The warning for the name of the file or folder at `path`, which is beyond
// ASCII: in which form the FST holds it and what the tools show.
std::string fst_name_warning(const std::string& path, const fst_name& name);

}  // namespace vorlin
