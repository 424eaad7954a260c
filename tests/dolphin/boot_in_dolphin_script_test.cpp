// scripts/boot-in-dolphin.sh's verdict, screenshot and exit status, with a
// stand-in for Dolphin: a shell script first on the PATH that writes, on a
// timeline of its own, the log lines and the frames Dolphin would, into the
// user directory the script gives it. So each rule of the verdict has a case
// with exactly the frames that decide it, without an emulator or a GPU.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "image/png_file.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace vorlin {
namespace {

namespace fs = std::filesystem;

// The script reads PNG frames through Debian's python3-pil.
bool imaging_library_is_installed() {
  for (const char* python : {"/usr/bin/python3", "python3"}) {
    if (test::run_program({"/usr/bin/env", python, "-c", "import PIL.Image"}).exit_status == 0)
      return true;
  }
  return false;
}

// ---- Frames

using pixel_at = rgba8 (*)(std::uint32_t x, std::uint32_t y);

std::string write_frame(const test::temp_dir& dir, const std::string& name, pixel_at pixel) {
  rgba_picture picture;
  picture.width = 64;
  picture.height = 48;
  for (std::uint32_t y = 0; y < picture.height; ++y)
    for (std::uint32_t x = 0; x < picture.width; ++x) picture.pixels.push_back(pixel(x, y));
  const std::string path = dir.path(name + ".png");
  EXPECT_EQ(write_png(path, picture), "");
  return path;
}

rgba8 blue(std::uint32_t, std::uint32_t) { return {0, 0, 255, 255}; }

// Three colours, each a step or two from black: no picture to a viewer.
rgba8 near_black(std::uint32_t x, std::uint32_t y) {
  const std::uint8_t step = static_cast<std::uint8_t>((x + y) % 3);
  return {step, static_cast<std::uint8_t>(2 - step), step, 255};
}

rgba8 checkerboard(std::uint32_t x, std::uint32_t y) {
  return ((x / 8 + y / 8) & 1) != 0 ? rgba8{254, 255, 0, 255} : rgba8{0, 0, 255, 255};
}

// What Dolphin shows of a framebuffer of zero bytes (YUV 0, 0, 0).
rgba8 zeroed(std::uint32_t, std::uint32_t) { return {0, 135, 0, 255}; }

// A program's black screen whose last rows it never wrote: rows of the
// green of zero bytes at the bottom, a shade off, as a scaler may leave it.
rgba8 black_over_green_rows(std::uint32_t, std::uint32_t y) {
  return y < 40 ? rgba8{0, 0, 0, 255} : rgba8{0, static_cast<std::uint8_t>(132 + y % 3), 0, 255};
}

// A picture above those rows is a picture all the same.
rgba8 checkerboard_over_green_rows(std::uint32_t x, std::uint32_t y) {
  return y < 40 ? checkerboard(x, y) : rgba8{0, 135, 0, 255};
}

// An exception screen of a console: light grey letters on black.
rgba8 console_text(std::uint32_t x, std::uint32_t y) {
  const bool ink = y % 16 >= 4 && y % 16 < 12 && x % 8 < 6 && (x / 8 + y / 16) % 3 != 0 && (x + y) % 3 != 0;
  return ink ? rgba8{200, 200, 200, 255} : rgba8{0, 0, 0, 255};
}

// A menu's worth of colours: every pixel its own.
rgba8 gradient(std::uint32_t x, std::uint32_t y) {
  return {static_cast<std::uint8_t>(x * 4), static_cast<std::uint8_t>(y * 5), 128, 255};
}

// ---- The stand-in

// Each step of the stand-in's timeline: a pause, a log line, or a frame.
struct step {
  enum { pause, log, frame } kind;
  std::string value;  // seconds, the line, or the frame's PNG
};

step after(const char* seconds) { return {step::pause, seconds}; }
step logged(const std::string& line) { return {step::log, line}; }
step shown(const std::string& png) { return {step::frame, png}; }

// Dolphin's log lines, with the prefix of time and source that the script skips.
const std::string last_step = "12:00:01:500 HLE/HLE_OS.cpp:89 N[OSREPORT_HLE]: 81200000->81200100| step 8";
const std::string third_step = "12:00:01:100 HLE/HLE_OS.cpp:89 N[OSREPORT_HLE]: 81200000->81200100| step 3";
const std::string rumble = "12:00:01:200 Core/HW/SI/SI.cpp:412 I[SI]: PAD 0 set to mode 0";
const std::string uart = "12:00:02:000 Core/HW/EXI/EXI_DeviceIPL.cpp:380 N[OSREPORT]: hello from the disc\r";
// An instruction Dolphin does not know, as it logs it: the notice with the
// registers, then the alert with the same words.
const std::string unknown_instruction =
    "12:00:02:100 Core/PowerPC/Interpreter/Interpreter.cpp:336 N[PowerPC]: Last PC = 80003180 : bl\t->0x80003184\n"
    "12:00:02:100 Core/PowerPC/Interpreter/Interpreter.cpp:338 N[PowerPC]: \n"
    "IntCPU: Unknown instruction 00000000 at PC = 80003184  last_PC = 80003180  LR = 80003114\n"
    "\n"
    "12:00:02:100 Core/PowerPC/Interpreter/Interpreter.cpp:344 N[PowerPC]: r0: 0x00000000 r1: 0x816fffe0\n"
    "12:00:02:100 Core/PowerPC/Interpreter/Interpreter.cpp:347 E[PowerPC]: Warning: An error occurred.\n"
    "\n"
    "\n"
    "IntCPU: Unknown instruction 00000000 at PC = 80003184  last_PC = 80003180  LR = 80003114\n"
    "\n"
    "\n"
    "  Condition: 0";

// Writes the stand-in, named as the script looks for Dolphin, into `bin`. It
// plays its timeline into the user directory after -u, then waits to be
// killed, as Dolphin runs on; `then_exit` makes it end instead.
void write_stand_in(const fs::path& bin, const std::vector<step>& timeline, bool then_exit) {
  fs::create_directories(bin);
  std::ostringstream text;
  text << "#!/bin/bash\n"
          "user=$2\n"
          "mkdir -p \"$user/Logs\" \"$user/Dump/Frames\"\n"
          "frames=0\n";
  for (const step& s : timeline) {
    switch (s.kind) {
      case step::pause: text << "sleep " << s.value << "\n"; break;
      case step::log: text << "printf '%s\\n' '" << s.value << "' >>\"$user/Logs/dolphin.log\"\n"; break;
      case step::frame:
        text << "frames=$((frames + 1))\n"
             << "cp '" << s.value << "' \"$user/Dump/Frames/framedump_$frames.png\"\n";
        break;
    }
  }
  text << (then_exit ? "exit 0\n" : "exec sleep 600\n");
  const fs::path path = bin / "dolphin-emu-nogui";
  std::ofstream(path) << text.str();
  fs::permissions(path, fs::perms::owner_all);
}

struct script_run {
  std::string out;  // the verdict line without its " (after N ms)"
  int exit_status = -1;
};

script_run run_script(const test::temp_dir& dir, const std::string& screenshot) {
  const std::string path = (dir.root() / "bin").string() + ":" + std::getenv("PATH");
  std::vector<std::string> argv = {"/usr/bin/env",
                                   "PATH=" + path,
                                   "BOOT_IN_DOLPHIN_TIMEOUT=3",
                                   "BOOT_IN_DOLPHIN_WINDOW=3",
                                   "/bin/bash",
                                   BOOT_IN_DOLPHIN_SCRIPT,
                                   dir.write_file("disc.iso", {0})};
  if (!screenshot.empty()) argv.insert(argv.end(), {"--screenshot", screenshot});
  const test::run_result run = test::run_program(argv);
  std::string out = run.out;
  const std::size_t after = out.rfind(" (after ");
  const std::size_t end = out.find(" ms)\n", after == std::string::npos ? 0 : after);
  if (after != std::string::npos && end != std::string::npos) out.erase(after, end + 4 - after);
  return {out, run.exit_status};
}

// ---- The cases

struct verdict_case {
  const char* name;
  std::vector<step> (*timeline)(const test::temp_dir& dir);
  bool screenshot = false;
  std::string out;  // the whole output, "SCREENSHOT" standing for the screenshot's path
  int exit_status = 0;
  // The frame that the screenshot must be, byte for byte; empty for none.
  const char* best_frame = "";
  bool dolphin_ends = false;
  const char* screenshot_name = "screenshot.png";
};

void PrintTo(const verdict_case& c, std::ostream* out) { *out << c.name; }

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

class BootInDolphinScript : public testing::TestWithParam<verdict_case> {};

TEST_P(BootInDolphinScript, VerdictScreenshotAndExitStatus) {
  if (!imaging_library_is_installed())
    GTEST_SKIP() << "Python's imaging library is not installed (Debian package python3-pil; "
                    "scripts/install-deps.sh installs it)";
  const verdict_case& c = GetParam();
  test::temp_dir dir;
  write_stand_in(dir.root() / "bin", c.timeline(dir), c.dolphin_ends);
  const std::string screenshot = c.screenshot ? dir.path(c.screenshot_name) : "";

  const script_run run = run_script(dir, screenshot);
  EXPECT_EQ(run.out, replaced(c.out, "SCREENSHOT", screenshot));
  EXPECT_EQ(run.exit_status, c.exit_status);
  if (std::string(c.best_frame).empty()) {
    EXPECT_FALSE(fs::exists(dir.path("screenshot.png")));
  } else {
    EXPECT_EQ(test::read_file(screenshot), test::read_file(dir.path(std::string(c.best_frame) + ".png")));
  }
}

const std::string report_lines = "report: step 8\n";
const std::string line_verdict = "booted: the program's line is in Dolphin's log\n";
const std::string picture_verdict = "booted: a frame from the program shows a picture\n";
const std::string no_picture_verdict =
    "booted: the program set the video interface going; no frame showed a picture\n";
const std::string zeroed_verdict =
    "booted: the program set the video interface going, but no frame showed more than black and the green of a "
    "framebuffer left at zero bytes\n";
const std::string crash_lines = "crash: Unknown instruction 00000000 at PC = 80003184\n";
const std::string crash_verdict =
    "crashed: the program started, and Dolphin's log shows it crashed: Unknown instruction 00000000 at PC = "
    "80003184\n";

INSTANTIATE_TEST_SUITE_P(
    Timelines, BootInDolphinScript,
    testing::Values(
        // A plain screen, then pictures of a few colours and of many, then a
        // few again: the best is kept, not the first or the last.
        verdict_case{"best_picture_after_a_plain_screen",
                     [](const test::temp_dir& dir) {
                       return std::vector<step>{
                           logged(last_step), after("0.2"),
                           shown(write_frame(dir, "blue", blue)), after("0.6"),
                           shown(write_frame(dir, "checkerboard", checkerboard)), after("0.3"),
                           shown(write_frame(dir, "gradient", gradient)), after("0.3"),
                           shown(dir.path("checkerboard.png"))};
                     },
                     true, report_lines + "screenshot: SCREENSHOT\n" + picture_verdict, 0, "gradient"},
        // Without a screenshot, too, a picture that comes after the first
        // frame names the boot.
        verdict_case{"picture_after_a_plain_screen_without_a_screenshot",
                     [](const test::temp_dir& dir) {
                       return std::vector<step>{logged(last_step), after("0.2"),
                                                shown(write_frame(dir, "blue", blue)), after("1"),
                                                shown(write_frame(dir, "checkerboard", checkerboard))};
                     },
                     false, report_lines + picture_verdict},
        // A frame that Dolphin left broken, with another behind it, shows
        // nothing and holds up none of the frames after it.
        verdict_case{"broken_frame_before_a_picture",
                     [](const test::temp_dir& dir) {
                       return std::vector<step>{logged(last_step), after("0.2"),
                                                shown(dir.write_file("broken.png", {0x89, 'P', 'N', 'G'})),
                                                after("0.3"),
                                                shown(write_frame(dir, "checkerboard", checkerboard))};
                     },
                     true, report_lines + "screenshot: SCREENSHOT\n" + picture_verdict, 0, "checkerboard"},
        // Near-black frames of three colours are no picture: the boot is
        // told by the video interface running, with status 0.
        verdict_case{"near_black_frames_of_three_colours",
                     [](const test::temp_dir& dir) {
                       return std::vector<step>{logged(last_step), after("0.2"),
                                                shown(write_frame(dir, "near-black", near_black)),
                                                after("0.3"), shown(write_frame(dir, "blue", blue))};
                     },
                     true, report_lines + "screenshot: none: no frame showed a picture\n" + no_picture_verdict},
        // The UART line outranks the picture that came before it; the
        // picture is still the screenshot.
        verdict_case{"line_after_a_picture",
                     [](const test::temp_dir& dir) {
                       return std::vector<step>{logged(last_step), after("0.2"),
                                                shown(write_frame(dir, "checkerboard", checkerboard)),
                                                after("1"), logged(uart)};
                     },
                     true, report_lines + "program: hello from the disc\nscreenshot: SCREENSHOT\n" + line_verdict,
                     0, "checkerboard"},
        // A screenshot that cannot be written is said; the boot stands.
        verdict_case{"screenshot_that_cannot_be_written",
                     [](const test::temp_dir& dir) {
                       return std::vector<step>{logged(last_step), after("0.2"),
                                                shown(write_frame(dir, "checkerboard", checkerboard))};
                     },
                     true, report_lines + "screenshot: none: cannot write SCREENSHOT\n" + picture_verdict, 0, "",
                     false, "no-such-folder/screenshot.png"},
        // A framebuffer of zero bytes, and one that is black but for its
        // unwritten last rows, are no picture; the video interface runs.
        verdict_case{"zeroed_frame",
                     [](const test::temp_dir& dir) {
                       return std::vector<step>{logged(last_step), after("0.2"),
                                                shown(write_frame(dir, "zeroed", zeroed))};
                     },
                     true, report_lines + "screenshot: none: no frame showed a picture\n" + zeroed_verdict},
        verdict_case{"black_over_green_rows",
                     [](const test::temp_dir& dir) {
                       return std::vector<step>{logged(last_step), after("0.2"),
                                                shown(write_frame(dir, "zeroed", zeroed)), after("0.3"),
                                                shown(write_frame(dir, "green-rows", black_over_green_rows))};
                     },
                     true, report_lines + "screenshot: none: no frame showed a picture\n" + zeroed_verdict},
        // Once any frame is not one of zeros, the plain verdict holds.
        verdict_case{"green_rows_then_a_plain_screen",
                     [](const test::temp_dir& dir) {
                       return std::vector<step>{logged(last_step), after("0.2"),
                                                shown(write_frame(dir, "green-rows", black_over_green_rows)),
                                                after("0.3"), shown(write_frame(dir, "blue", blue))};
                     },
                     false, report_lines + no_picture_verdict},
        verdict_case{"picture_over_green_rows",
                     [](const test::temp_dir& dir) {
                       return std::vector<step>{
                           logged(last_step), after("0.2"),
                           shown(write_frame(dir, "picture-over-green", checkerboard_over_green_rows))};
                     },
                     true, report_lines + "screenshot: SCREENSHOT\n" + picture_verdict, 0, "picture-over-green"},
        // An exception screen is a picture, but the crash that Dolphin
        // logged behind it names the run; the screen is still kept.
        verdict_case{"exception_screen_and_a_logged_crash",
                     [](const test::temp_dir& dir) {
                       return std::vector<step>{logged(last_step), after("0.2"),
                                                shown(write_frame(dir, "exception", console_text)), after("0.3"),
                                                logged(unknown_instruction)};
                     },
                     true, report_lines + crash_lines + "screenshot: SCREENSHOT\n" + crash_verdict, 1, "exception"},
        verdict_case{"apploader_crash",
                     [](const test::temp_dir&) {
                       return std::vector<step>{logged(third_step), logged(unknown_instruction)};
                     },
                     false,
                     "report: step 3\n" + crash_lines +
                         "stopped: the apploader crashed before its last step: Unknown instruction 00000000 at PC = "
                         "80003184\n",
                     1},
        verdict_case{"line_alone",
                     [](const test::temp_dir&) {
                       return std::vector<step>{logged(last_step), after("0.2"), logged(uart)};
                     },
                     false, report_lines + "program: hello from the disc\n" + line_verdict},
        verdict_case{"rumble_before_the_last_step",
                     [](const test::temp_dir&) { return std::vector<step>{logged(third_step), logged(rumble)}; },
                     false,
                     "report: step 3\nrumble: PAD 0 set to mode 0\n"
                     "stopped: the apploader switched the rumble motor on and no program line followed\n",
                     1},
        verdict_case{"no_sign_after_the_last_step",
                     [](const test::temp_dir&) { return std::vector<step>{logged(last_step)}; }, true,
                     report_lines + "screenshot: none: no frame showed a picture\n"
                         "last lines of Dolphin's log:\n" + last_step + "\n"
                         "timeout: the apploader finished, but the program gave no sign within 3 s\n",
                     2},
        verdict_case{"dolphin_ends_without_a_sign",
                     [](const test::temp_dir&) { return std::vector<step>{logged(third_step)}; }, false,
                     "report: step 3\nlast lines of Dolphin's log:\n" + third_step + "\n"
                         "error: Dolphin ended without a verdict\n",
                     2, "", true}),
    [](const testing::TestParamInfo<verdict_case>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace vorlin
