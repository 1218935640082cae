// The command line of the two programs: none of them takes arguments but --help, --version
// and, for the console program, --search=classic|modern.
#pragma once

#include <optional>

namespace tobrik {

// A program's name on the command line ("tobrik") and what --help shows below its usage
// line.
struct ProgramText {
  const char* name;
  const char* description;
};

// Empty when the program is to run: no arguments, or, where modern_search is given, a lone
// --search=classic or --search=modern (which sets it). Otherwise the status to exit with at
// once: 0 after --help (the usage on standard output) or --version (the version), 2 after
// anything else, with a short message on standard error.
std::optional<int> read_arguments(int argc, const char* const* argv, const ProgramText& text,
                                  bool* modern_search = nullptr);

}  // namespace tobrik
