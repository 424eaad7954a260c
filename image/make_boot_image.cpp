// Build-time program: assembles the 32 KiB boot header image from the field
// descriptions of boot_layout.h, the apploader body and the banner, checks
// the result as a disc reader would see it, and writes it as raw bytes,
// which embed_boot_header_image.cmake turns into the tool's constant array
// and which tools and tests read.
//
//   make_boot_image --bin OUT.bin [--apploader-body FILE] [--banner FILE]
//
// The block is assemble_boot_area's with the standard identity and the
// banner file's picture. An apploader body that is not given leaves its
// region zero (and a banner, the picture); an input that is given must have
// exactly the size of its region, and the banner file must be the standard
// banner (make_banner's) around its picture.

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/endian.h"
#include "base/hex_text.h"
#include "base/whole_file.h"
#include "disc/boot_area.h"
#include "disc/boot_layout.h"
#include "disc/console_fst.h"

namespace {

using vorlin::boot_area_size;
using bytes = std::vector<std::uint8_t>;

struct arguments {
  std::string bin_path;
  std::map<std::string_view, std::string> input_paths;  // by input name
};

std::optional<arguments> parse_arguments(int argc, char** argv) {
  arguments args;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    const std::string value = argv[i + 1];
    if (option == "--bin") {
      args.bin_path = value;
    } else if (option == "--apploader-body") {
      args.input_paths[vorlin::layout::apploader_body_input] = value;
    } else if (option == "--banner") {
      args.input_paths[vorlin::layout::banner_input] = value;
    } else {
      return std::nullopt;
    }
  }
  if (argc % 2 == 0 || args.bin_path.empty()) return std::nullopt;
  return args;
}

std::uint32_t word_at(const bytes& block, std::initializer_list<std::string_view> path) {
  const auto f = vorlin::layout::find_field(vorlin::layout::block_fields, path);
  return vorlin::load_be32(&block.at(f->offset));
}

// Reads the assembled block back the way a disc reader finds its way
// through it, and returns what breaks the rules that tie its regions
// together; empty when none does.
std::string check_block(const bytes& block) {
  namespace L = vorlin::layout;
  if (block.size() != boot_area_size) return "the block is not 32,768 bytes";

  const std::uint32_t body_size = word_at(block, {"apploader_header", "apploader_size"});
  if (L::apploader_header_region.end() + body_size != L::fst_region.offset)
    return "the apploader body does not end where the FST begins";

  const std::uint32_t fst_offset = word_at(block, {"disc_header", "fst_offset"});
  const std::uint32_t fst_size = word_at(block, {"disc_header", "fst_size"});
  if (fst_offset % 32 != 0 || fst_offset + fst_size > boot_area_size)
    return "the disc header's FST lies outside the block or off a 32-byte boundary";

  // The FST read as the console's tools read any: the root's count, then
  // the file's entry and its name in the string table behind the last entry.
  const std::span<const std::uint8_t> fst(&block[fst_offset], fst_size);
  std::uint32_t entries = 0;
  if (!vorlin::read_fst_entry_count(fst, entries).empty() || entries != L::fst_entry_count ||
      (entries + 1) * vorlin::fst_entry_bytes != fst_size)
    return "the FST is not a root directory with one file and its string table";

  const vorlin::fst_entry file = vorlin::decode_fst_entry(&fst[vorlin::fst_entry_bytes]);
  const std::optional<vorlin::fst_stored_name> name = vorlin::fst_name_at(fst, entries, file.name_offset);
  if (file.kind != vorlin::fst_file_kind || !name || !name->ended || name->text != L::banner_file_name)
    return "the FST's file entry does not name opening.bnr";

  const std::uint32_t banner_offset = file.first_word;
  const std::uint32_t banner_length = file.second_word;
  if (banner_offset != L::round_up_32(fst_offset + fst_size))
    return "the banner does not begin at the FST's end rounded up to 32";
  if (banner_offset + banner_length > boot_area_size) return "the banner runs past the block";
  for (std::size_t i = fst_offset + fst_size; i < banner_offset; ++i)
    if (block[i] != 0) return "the fill between the FST and the banner is not zero";
  for (std::size_t i = banner_offset + banner_length; i < boot_area_size; ++i)
    if (block[i] != 0) return "something follows the banner";
  return {};
}

bool write_file(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  out.close();
  return static_cast<bool>(out);
}

int fail(const std::string& message) {
  std::fprintf(stderr, "make_boot_image: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const auto args = parse_arguments(argc, argv);
  if (!args) {
    return fail("usage: make_boot_image --bin OUT.bin [--apploader-body FILE] [--banner FILE]");
  }

  std::map<std::string_view, bytes> inputs;
  for (const auto& [name, path] : args->input_paths) {
    auto content = vorlin::read_entire_file(path);
    if (!content) return fail("cannot read the " + std::string(name) + " file " + path);
    const auto place = vorlin::layout::find_field(vorlin::layout::block_fields, {name});
    if (content->size() != place->size) {
      return fail("the " + std::string(name) + " file " + path + " is " +
                  std::to_string(content->size()) + " bytes; its place in the boot header " +
                  "image holds exactly " + std::to_string(place->size) + " (" +
                  vorlin::prefixed_hex(place->size, 1) + ")");
    }
    inputs[name] = std::move(*content);
  }
  // The standard identity, with the picture of the banner file; the file's
  // texts must then be the standard ones too.
  vorlin::boot_identity identity = vorlin::standard_boot_identity();
  const auto banner = inputs.find(vorlin::layout::banner_input);
  if (banner != inputs.end()) {
    const auto picture = std::span<const std::uint8_t>(banner->second)
                             .subspan(vorlin::layout::banner_picture_offset,
                                      vorlin::layout::banner_picture_size);
    std::copy(picture.begin(), picture.end(), identity.picture.begin());
  }
  const auto body = inputs.find(vorlin::layout::apploader_body_input);
  const std::span<const std::uint8_t> body_bytes =
      body == inputs.end() ? std::span<const std::uint8_t>() : std::span<const std::uint8_t>(body->second);

  vorlin::boot_area_bytes assembled{};
  const std::string problem = vorlin::assemble_boot_area(identity, body_bytes, assembled);
  if (!problem.empty()) return fail(problem);
  const bytes block(assembled.begin(), assembled.end());
  if (banner != inputs.end() &&
      !std::equal(banner->second.begin(), banner->second.end(),
                  block.begin() + static_cast<std::ptrdiff_t>(vorlin::layout::banner_region.offset)))
    return fail("the banner file " + args->input_paths.at(vorlin::layout::banner_input) +
                " is not the standard banner around its picture");
  const std::string broken = check_block(block);
  if (!broken.empty()) return fail(broken);

  if (!write_file(args->bin_path, std::string(block.begin(), block.end())))
    return fail("cannot write " + args->bin_path);
  return 0;
}
