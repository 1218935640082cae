// The command-cycle fuzz target keeps one game from input to input and puts it back in a new
// program's state before each (start_afresh), so that every input must play as it would in a
// program of its own, and a finding replays alone as the fuzzer met it. This runs each saved
// input (arguments: input files or folders of them, in name order) twice: in the kept game,
// right after the inputs before it, and in a new game. Both sessions must write the same
// output to the byte and end in the same state: the position and its record of moves, the
// history counters, the book, the random state, the sides, the mode and the limits. Run it
// under a frozen clock (faketime -f), which the search's lines show.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "commands_session.h"
#include "fuzz_support.h"

using namespace tobrik;

extern "C" std::time_t time(std::time_t* t) noexcept {
  if (t) *t = fuzz::FIXED_CALENDAR_TIME;
  return fuzz::FIXED_CALENDAR_TIME;
}

namespace {

// A move's record field by field (its bytes between the fields mean nothing).
struct Record {
  Move move;
  uint8_t piece, captured, castle_flags, ep_square, irreversible_ply;
  int32_t value_sum;
  uint64_t piece_key;
  bool operator==(const Record&) const = default;
};

// The records of the moves made, the first first.
std::vector<Record> records_of(const GamePosition& pos) {
  std::vector<Record> records;
  if (pos.moves_made() == 0) return records;
  const UndoRecord* last = &pos.last_move();
  for (int i = pos.moves_made() - 1; i >= 0; i--) {
    const UndoRecord& r = *(last - i);
    records.push_back({r.move, r.piece, r.captured, r.rights.castle_flags, r.rights.ep_square,
                       r.rights.irreversible_ply, r.value_sum, r.piece_key});
  }
  return records;
}

// What a session leaves that a later command could show.
struct SessionEnd {
  std::string output;
  fuzz::PositionState position;  // without its records' bytes
  std::vector<Record> records;
  std::vector<uint16_t> history;
  int32_t book_size, random, computer_white, computer_black, max_depth, max_time, searches;
  bool xboard_mode, quit_requested;
  bool operator==(const SessionEnd&) const = default;
};

// A stream that appends what is written to it to a string: the program makes standard
// output unbuffered, which a memory stream of the C library does not survive.
std::FILE* stream_into(std::string& text) {
  static const cookie_io_functions_t append = {
      nullptr,
      [](void* cookie, const char* data, size_t size) {
        static_cast<std::string*>(cookie)->append(data, size);
        return static_cast<ssize_t>(size);
      },
      nullptr, nullptr};
  std::FILE* f = fopencookie(&text, "w", append);
  if (f == nullptr) fuzz::fault("fopencookie failed");
  return f;
}

// The session of one input in the game (new, or put back by start_afresh), its output kept.
SessionEnd session(Game& game, const std::vector<char>& bytes) {
  std::string output;
  std::FILE* const saved = stdout;
  stdout = stream_into(output);
  fuzz::start_session(game);
  fuzz::run_commands(game, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  std::fclose(stdout);
  stdout = saved;
  SessionEnd end{output,
                 fuzz::PositionState::of(game.position),
                 records_of(game.position),
                 std::vector<uint16_t>(game.search->history(), game.search->history() + 4096),
                 game.table.book_size(),
                 game.random.state(),
                 game.computer_side[0],
                 game.computer_side[1],
                 game.max_depth,
                 game.max_time,
                 game.searches,
                 game.xboard_mode,
                 game.quit_requested};
  end.position.records.clear();
  return end;
}

// The first line where two outputs part, for the message.
std::string first_difference(const std::string& a, const std::string& b) {
  const size_t at = static_cast<size_t>(std::mismatch(a.begin(), a.begin() + std::min(a.size(), b.size()), b.begin()).first - a.begin());
  const size_t line_start = a.rfind('\n', at == 0 ? 0 : at - 1);
  const size_t from = line_start == std::string::npos ? 0 : line_start + 1;
  const auto line = [&](const std::string& s) { return s.substr(from, s.find('\n', from) - from); };
  return "kept game: \"" + line(a) + "\", new game: \"" + line(b) + "\"";
}

// What differs in two ends of the same output.
std::string state_difference(const SessionEnd& a, const SessionEnd& b) {
  if (a.records != b.records) return "record of moves";
  if (!(a.position == b.position)) {
    const fuzz::PositionState &p = a.position, &q = b.position;
    if (p.squares != q.squares || p.sets != q.sets) return "board";
    if (p.keys != q.keys) return "line of keys";
    return "position";
  }
  if (a.history != b.history) return "history";
  if (a.random != b.random) return "random state";
  if (a.book_size != b.book_size) return "book";
  return "mode or limits";
}

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  std::vector<fs::path> inputs;
  for (int i = 1; i < argc; i++) {
    const fs::path p = argv[i];
    if (fs::is_directory(p)) {
      for (const auto& e : fs::directory_iterator(p))
        if (e.is_regular_file() && e.path().filename().string()[0] != '.') inputs.push_back(e.path());
    } else {
      inputs.push_back(p);
    }
  }
  std::sort(inputs.begin(), inputs.end());
  const auto kept = std::make_unique<Game>();
  int differing = 0;
  for (const fs::path& p : inputs) {
    std::ifstream in(p, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "cannot read %s\n", p.c_str());
      return 1;
    }
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
    if (bytes.empty()) continue;  // the target skips an empty input
    start_afresh(*kept);
    const SessionEnd in_kept = session(*kept, bytes);
    const auto fresh = std::make_unique<Game>();
    const SessionEnd in_new = session(*fresh, bytes);
    if (in_kept == in_new) continue;
    differing++;
    std::fprintf(stderr, "%s: the kept game and a new one part: %s\n", p.c_str(),
                 in_kept.output != in_new.output ? first_difference(in_kept.output, in_new.output).c_str()
                                                 : ("the same output, another " + state_difference(in_kept, in_new) + " at the end").c_str());
  }
  std::fprintf(stderr, "%zu inputs, %d played otherwise in the kept game\n", inputs.size(), differing);
  return differing == 0 ? 0 : 1;
}
