// libFuzzer target: the UCI program's command text. Each input is the whole command stream
// of one run of tobrik::uci::run, which starts as a new program does (in memory kept from
// the last input, so that a run does not spend its time mapping pages), searches on its own
// thread and ends at "quit" or at the end of the input. Its answers are kept in memory and
// must keep the protocol's promises: one "readyok" for each "isready", one "uciok" for each
// "uci", one "bestmove" (or, for "go perft", one total) for each "go", a perft total that
// is the sum of its moves' counts, and bestmove lines that name a move.
//
// Every search is kept tiny by the text itself: each "go" line is rewritten before the run
// so that its depth and perft depth stay low and a node limit ends it (the search looks at
// its limits every STOP_POLL_INTERVAL nodes, so any limit below that is as good as that:
// a crowded board reaches it even at the low depth), and only the first few "go" lines of
// an input are kept. The depth lets the modern search, the program's default, reach what it
// does only from depth 3 and 4 on (the null move, reductions, a ply less without a table
// move, aspiration windows); the node limit still ends every search.

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "protocol/input.h"
#include "fuzz_support.h"
#include "search/search.h"
#include "uci/engine.h"

namespace {

using namespace tobrik;

constexpr int64_t FUZZ_DEPTH_CEILING = 4;
constexpr int64_t FUZZ_PERFT_CEILING = 2;
constexpr int64_t FUZZ_NODE_CEILING = STOP_POLL_INTERVAL;
constexpr int64_t FUZZ_OPTION_CEILING = 2;
// The most "go" lines of one input; later ones become blank lines.
constexpr int FUZZ_GO_CEILING = 8;

// The calendar time every new game reads for its random seed, as in the command target.
constexpr std::time_t FIXED_CALENDAR_TIME = 1767225600;

// The arguments of a "go" line as the engine reads them (a depth, node count or perft depth
// is the number behind its word; the last one given counts), lowered to the ceilings: a depth
// and a node limit are added behind them when the line has none.
std::string tamed_go(const std::vector<std::string>& words) {
  std::string line = "go";
  bool depth_given = false, nodes_given = false;
  for (size_t i = 1; i < words.size(); i++) {
    line += ' ' + words[i];
    int64_t v = 0;
    const bool depth = words[i] == "depth", perft = words[i] == "perft", nodes = words[i] == "nodes";
    if ((depth || perft || nodes) && i + 1 < words.size() && read_number_word(words[i + 1], v)) {
      const int64_t ceiling = depth ? FUZZ_DEPTH_CEILING : perft ? FUZZ_PERFT_CEILING : FUZZ_NODE_CEILING;
      line += ' ' + std::to_string(v < ceiling ? v : ceiling);
      depth_given |= depth;
      nodes_given |= nodes;
      i++;
    }
  }
  if (!depth_given) line += " depth " + std::to_string(FUZZ_DEPTH_CEILING);
  if (!nodes_given) line += " nodes " + std::to_string(FUZZ_NODE_CEILING);
  return line;
}

// A "setoption" line with its numbers lowered to FUZZ_OPTION_CEILING: a table of a few
// thousand entries and two threads at most, so that a run stays short.
std::string tamed_setoption(const std::vector<std::string>& words) {
  std::string line = "setoption";
  for (size_t i = 1; i < words.size(); i++) {
    int64_t v = 0;
    const bool lowered = read_number_word(words[i], v) && v > FUZZ_OPTION_CEILING;
    line += ' ' + (lowered ? std::to_string(FUZZ_OPTION_CEILING) : words[i]);
  }
  return line;
}

// What the answers must hold, counted from the commands the engine will read.
struct Expected {
  int isready = 0, uci = 0, go = 0;
};

// The input as the engine will read it, lines up to "quit", its "go" lines tamed. A line is
// read up to its newline (the last one may lack it) and kept up to the engine's room.
std::string tamed_input(const uint8_t* data, size_t size, Expected& expected) {
  std::string out;
  size_t start = 0;
  while (start < size) {
    size_t end = start;
    while (end < size && data[end] != '\n') end++;
    std::string line(reinterpret_cast<const char*>(data) + start, end - start);
    if (line.size() > static_cast<size_t>(uci::LINE_ROOM)) line.resize(uci::LINE_ROOM);
    start = end + 1;
    const std::vector<std::string> words = split_words(line);
    const std::string command = words.empty() ? "" : words[0];
    if (command == "quit") break;
    if (command == "isready") expected.isready++;
    if (command == "uci") expected.uci++;
    if (command == "setoption") line = tamed_setoption(words);
    if (command == "go") {
      if (expected.go == FUZZ_GO_CEILING) {
        line.clear();
      } else {
        expected.go++;
        line = tamed_go(words);
      }
    }
    out += line + '\n';
  }
  return out;
}

bool starts_with(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// A move in UCI's text: two squares and perhaps a promotion letter.
bool move_word(const std::string& w) {
  const auto square = [&](size_t i) { return w[i] >= 'a' && w[i] <= 'h' && w[i + 1] >= '1' && w[i + 1] <= '8'; };
  if (w.size() != 4 && w.size() != 5) return false;
  return square(0) && square(2) && (w.size() == 4 || std::string("qrbnm").find(w[4]) != std::string::npos);
}

void check_answers(const std::string& output, const Expected& expected, const std::string& input) {
  int readyok = 0, uciok = 0, bestmove = 0, totals = 0;
  uint64_t perft_sum = 0;
  size_t start = 0;
  while (start < output.size()) {
    size_t end = output.find('\n', start);
    if (end == std::string::npos) fuzz::fault("an answer without its newline", output.substr(start));
    const std::string line = output.substr(start, end - start);
    start = end + 1;
    if (line == "readyok") readyok++;
    if (line == "uciok") uciok++;
    if (starts_with(line, "bestmove ")) {
      bestmove++;
      const std::vector<std::string> words = split_words(line);
      if (words.size() < 2 || (words[1] != "0000" && !move_word(words[1])))
        fuzz::fault("a bestmove that names no move", line);
    }
    // A perft line: "e2e4: 20"; the total follows the blank line after the last.
    const size_t colon = line.find(": ");
    if (colon != std::string::npos && move_word(line.substr(0, colon)))
      perft_sum += std::strtoull(line.c_str() + colon + 2, nullptr, 10);
    if (starts_with(line, "Nodes searched: ")) {
      totals++;
      if (std::strtoull(line.c_str() + 16, nullptr, 10) != perft_sum)
        fuzz::fault("a perft total that is not the sum of its moves' counts", input);
      perft_sum = 0;
    }
  }
  if (readyok != expected.isready) fuzz::fault("not one readyok for each isready", input);
  if (uciok != expected.uci) fuzz::fault("not one uciok for each uci", input);
  if (bestmove + totals != expected.go) fuzz::fault("not one bestmove or perft total for each go", input);
}

}  // namespace

// The engine seeds every new game from the calendar clock; a fixed clock makes inputs
// reproducible. (Only the calendar time is fixed: the search's millisecond clock runs.)
extern "C" std::time_t time(std::time_t* t) noexcept {
  if (t) *t = FIXED_CALENDAR_TIME;
  return FIXED_CALENDAR_TIME;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::silence_standard_output();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Expected expected;
  std::string input = tamed_input(data, size, expected);
  if (input.empty()) return 0;
  std::FILE* in = fmemopen(input.data(), input.size(), "r");
  if (in == nullptr) return 0;
  // The engine answers on standard output, from both of its threads; for the run, that is
  // a stream into memory.
  char* buffer = nullptr;
  size_t length = 0;
  std::FILE* answers = open_memstream(&buffer, &length);
  if (answers == nullptr) fuzz::fault("open_memstream failed");
  std::FILE* const saved = stdout;
  stdout = answers;
  static uci::EngineMemory memory;
  uci::run(in, memory);
  stdout = saved;
  std::fclose(answers);
  std::fclose(in);
  const std::string output(buffer, length);
  std::free(buffer);
  check_answers(output, expected, input);
  return 0;
}
