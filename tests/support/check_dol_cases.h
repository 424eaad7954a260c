#pragma once
// The boot check's cases, one per row: a DOL built in code, the whole text
// that the check prints for it, and its result. The same table is run in
// process (dol_tests) and through the built tool (cli_tests).

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace vorlin::test {

struct check_case {
  std::string name;
  // The file's bytes; no file at all when empty.
  std::optional<std::vector<std::uint8_t>> file;
  // Whole output, with "<dol>" standing for the path that the check is given.
  std::string expected;
  int result = 0;
};

// GoogleTest shows a row by its name, not by its bytes.
inline void PrintTo(const check_case& c, std::ostream* out) { *out << c.name; }

const std::vector<check_case>& check_dol_cases();

// The row of that name; throws when there is none.
const check_case& check_dol_case(const std::string& name);

// `expected` with every "<dol>" replaced by `path`.
std::string with_path(std::string expected, const std::string& path);

}  // namespace vorlin::test
