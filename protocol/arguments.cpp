/*
 * Decides from the command line whether the program runs or exits at once. An empty result lets it
 * run; help and version print to standard output and give 0; anything else puts a message on
 * standard error and ends in refused, which adds the pointer to the help and supplies the 2. The
 * accepted options are tested first, each as the sole argument, so the end of read_arguments only
 * has to pick which word to blame.
 */
#include "protocol/arguments.h"

#include <cstdio>
#include <cstring>

#include "protocol/version.h"

namespace tobrik {

namespace {

constexpr char SEARCH_OPTION[] = "--search=";
// Without the terminating NUL, 9 characters: strncmp then compares the prefix alone, and the value
// starts right behind it.
constexpr size_t SEARCH_OPTION_LENGTH = sizeof SEARCH_OPTION - 1;

// The refusal's last line, the way to the help.
int refused(const ProgramText& text) {
  std::fprintf(stderr, "Try '%s --help' for more information.\n", text.name);
  return 2;
}

}  // namespace

std::optional<int> read_arguments(int argc, const char* const* argv, const ProgramText& text, bool* modern_search) {
  if (argc <= 1) return std::nullopt;
  const char* first = argv[1];
  if (argc == 2 && std::strcmp(first, "--help") == 0) {
    if (modern_search)
      std::printf("Usage: %s [--search=classic|modern | --help | --version]\n%s\n"
                  "  --search=modern   play with the modern search, far stronger\n"
                  "  --search=classic  play with the classic search (the default)\n"
                  "  --help            show this text and exit\n"
                  "  --version         show the version and exit\n",
                  text.name, text.description);
    else
      std::printf("Usage: %s [--help | --version]\n%s\n"
                  "  --help     show this text and exit\n"
                  "  --version  show the version and exit\n",
                  text.name, text.description);
    return 0;
  }
  if (argc == 2 && std::strcmp(first, "--version") == 0) {
    std::printf("%s (Tobrik) %s\nWritten by %s.\n", text.name, VERSION, AUTHOR);
    return 0;
  }
  // With a null modern_search this stays false, so --search=modern is refused as an unknown
  // option.
  const bool search = modern_search && std::strncmp(first, SEARCH_OPTION, SEARCH_OPTION_LENGTH) == 0;
  if (argc == 2 && search) {
    const char* kind = first + SEARCH_OPTION_LENGTH;
    if (std::strcmp(kind, "classic") == 0 || std::strcmp(kind, "modern") == 0) {
      *modern_search = kind[0] == 'm';
      return std::nullopt;
    }
    std::fprintf(stderr, "%s: invalid argument '%s' for '--search' (classic or modern)\n", text.name, kind);
    return refused(text);
  }
  // The first argument that is wrong: an unknown option, any other word, or one too many.
  const bool known = search || std::strcmp(first, "--help") == 0 || std::strcmp(first, "--version") == 0;
  // A lone dash counts as a word, not as an option.
  if (!known && first[0] == '-' && first[1] != '\0')
    std::fprintf(stderr, "%s: unknown option '%s'\n", text.name, first);
  else
    std::fprintf(stderr, "%s: unexpected argument '%s'\n", text.name, known ? argv[2] : first);
  return refused(text);
}

}  // namespace tobrik
