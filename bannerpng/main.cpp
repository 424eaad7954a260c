// vorlin-banner-png: shows the banner of a console disc as the menu finds
// it, written as a PNG picture. What it found goes to standard output, a
// failure to standard error. The command line follows the GNU conventions,
// as its siblings' do: --help and --version on standard output, a usage
// error as two lines on standard error with status 2.

#include <getopt.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "bannerpng/banner_view.h"
#include "bannerpng/find_banner.h"
#include "bannerpng/replace_file.h"
#include "base/program_start.h"
#include "base/usage_messages.h"
#include "image/png_file.h"

namespace {

// The name in messages is fixed, as in the usage text: argv[0] may be any path.
constexpr const char* program_name = "vorlin-banner-png";

constexpr const char* version_text = "vorlin-banner-png (marrowby) 0.1\n";

constexpr const char* usage =
    "Usage: vorlin-banner-png [--scale N] INPUT OUTPUT.png\n"
    "Finds the banner of a console disc as the console's menu finds it, prints\n"
    "where it lies and its texts, and writes its picture as a PNG file. INPUT\n"
    "is a disc image patched by vorlin -f or made by vorlin-mkdisc, its 32 KiB\n"
    "boot area alone, or a banner file; it is only read.\n"
    "      --scale N  enlarge the picture N times, from 1 to 64\n"
    "  -h, --help     print this text and exit\n"
    "      --version  print the version and exit\n"
    "Exit status: 0 the picture was written, 1 no banner could be read or the\n"
    "picture could not be written, 2 usage error.\n";

constexpr long largest_scale = 64;

// Values getopt_long returns for the options that have no short form.
enum long_only_option { scale_option = 256, version_option };

constexpr option long_options[] = {
    {"scale", required_argument, nullptr, scale_option},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, version_option},
    {nullptr, 0, nullptr, 0},
};

int fail(const std::string& problem) {
  std::fprintf(stderr, "%s: %s\n", program_name, problem.c_str());
  return vorlin::failure_status;
}

// What did not reach standard output was never said: a full disk or a pipe
// whose reader has gone is a failure.
int print_text(const char* text) {
  return vorlin::print_to_standard_output(program_name, text) ? 0 : vorlin::failure_status;
}

// The whole text must be the number: "4x" is no scale.
std::optional<std::uint32_t> scale_named(const char* text) {
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || errno != 0 || value < 1 || value > largest_scale) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

// Writing the picture over the input would lose the disc it came from.
bool same_file(const std::string& input, const std::string& output) {
  std::error_code ignored;
  return std::filesystem::equivalent(input, output, ignored);
}

}  // namespace

int main(int argc, char** argv) {
  // Before any file is opened, so that the picture's temporary file never
  // takes the number of a closed standard output and gets the report.
  if (!vorlin::start_program(program_name)) return vorlin::failure_status;
  std::uint32_t scale = 1;
  opterr = 0;  // the messages are ours, with the fixed program name
  for (;;) {
    // The leading ':' makes a missing value ':' rather than '?'.
    const int option = getopt_long(argc, argv, ":h", long_options, nullptr);
    if (option == -1) break;
    switch (option) {
      case scale_option: {
        const auto value = scale_named(optarg);
        if (!value)
          return vorlin::fail_usage(program_name,
                                    std::string("--scale: \"") + optarg + "\" is not a whole number from 1 to 64");
        scale = *value;
        break;
      }
      case 'h': return print_text(usage);
      case version_option: return print_text(version_text);
      default:
        return vorlin::fail_usage(program_name, vorlin::refused_option(argv[optind - 1], optopt, option == ':'));
    }
  }
  if (optind == argc) return vorlin::fail_usage(program_name, "missing INPUT and OUTPUT.png");
  if (optind + 1 == argc)
    return vorlin::fail_usage(program_name, std::string("missing OUTPUT.png after '") + argv[optind] + "'");
  if (optind + 2 < argc)
    return vorlin::fail_usage(program_name, std::string("extra operand '") + argv[optind + 2] + "'");
  const std::string input = argv[optind];
  const std::string output = argv[optind + 1];
  if (same_file(input, output)) return fail(input + " and " + output + " are the same file");

  vorlin::found_banner banner;
  if (auto problem = vorlin::find_banner(input, banner); !problem.empty()) return fail(problem);
  std::printf("%s\n%s", banner.where.c_str(), vorlin::banner_text_lines(banner.bytes).c_str());
  const vorlin::rgba_picture picture = vorlin::banner_picture(banner.bytes, scale);
  std::vector<std::uint8_t> png;
  if (auto problem = vorlin::encode_png(picture, png); !problem.empty())
    return fail("cannot encode the picture: " + problem);
  std::string problem;
  std::optional<vorlin::replacement_file> file = vorlin::replacement_file::write(output, png, problem);
  if (!file) return fail(problem);
  // The whole report is out before the rename: a report that cannot be
  // written leaves the old picture in place, as every other failure does.
  std::printf("wrote %s (%u x %u)\n", output.c_str(), picture.width, picture.height);
  if (!vorlin::standard_output_went_out(program_name)) return vorlin::failure_status;
  if (auto failed = file->put_in_place(); !failed.empty()) return fail(failed);
  return 0;
}
