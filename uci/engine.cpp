#include "uci/engine.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cerrno>
#include <ctime>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "protocol/input.h"
#include "protocol/line.h"
#include "protocol/move_text.h"
#include "protocol/score.h"
#include "protocol/version.h"
#include "position/attacks.h"
#include "position/capacity.h"
#include "position/movegen.h"
#include "position/position.h"
#include "search/engine_service.h"
#include "search/modern/level.h"
#include "search/modern/searcher.h"
#include "search/search.h"
#include "search/table.h"
#include "search/time_manager.h"

namespace tobrik::uci {

namespace {

constexpr int64_t MAX_MOVE_OVERHEAD = 5000;
// Hash in megabytes: the table takes the largest power of two of its 8-byte entries that fits
// (2^17 of them in one MB).
constexpr int64_t DEFAULT_HASH_MB = 16;
constexpr int64_t MAX_HASH_MB = 32768;
constexpr int HASH_SLOT_BITS_PER_MB = 17;
constexpr int64_t MAX_THREADS_CEILING = 512;
// A move text longer than this is cut in the messages that quote it.
constexpr size_t QUOTE_LENGTH = 40;
// currmove lines begin once a search has run this long.
constexpr int64_t CURRMOVE_AFTER_MS = 1000;
// A FEN's half-move counter above this counts as this: past 100 every position is a draw.
constexpr int MAX_HALFMOVE_COUNT = 200;
// UCI_Elo when the GUI sets none: a club player's level.
constexpr int64_t DEFAULT_LEVEL_ELO = 1600;

// What "go" said; -1 (or 0 for the counts) where it said nothing.
struct GoArguments {
  int64_t time[2] = {-1, -1};  // wtime, btime: milliseconds left on the clock
  int64_t increment[2] = {0, 0};
  int64_t moves_to_go = 0;
  int64_t move_time = -1;
  int64_t depth = 0;
  int64_t nodes = 0;
  bool infinite = false;
  int64_t perft = 0;
};

// The clock of the side to move (0 White) as "go" gave it, for the core's UCI time plan:
// none for an infinite search.
ClockReading clock_reading(const GoArguments& go, int side) {
  ClockReading clock;
  if (go.infinite) return clock;
  if (go.time[side] >= 0) clock.time_left = go.time[side];
  clock.increment = go.increment[side];
  clock.moves_to_go = go.moves_to_go;
  if (go.move_time >= 0) clock.move_time = go.move_time;
  return clock;
}

// The core's UCI time plan of a clock, with the GUI's Move Overhead.
TimePlan time_plan(ClockReading clock, int64_t overhead) {
  clock.overhead = overhead;
  return uci_time_plan(clock);
}

std::string quote(const std::string& text) {
  return text.size() <= QUOTE_LENGTH ? text : text.substr(0, QUOTE_LENGTH) + "...";
}

// An option's value as its refusal quotes it: "nothing" when it was left out.
std::string quote_value(const std::string& value) { return value.empty() ? std::string("nothing") : quote(value); }

// The slots of a table of the given megabytes: the largest power of two of entries that fits.
int hash_slot_bits(int64_t mb) {
  int bits = HASH_SLOT_BITS_PER_MB;
  while ((int64_t{2} << (bits - HASH_SLOT_BITS_PER_MB)) <= mb) bits++;
  return bits;
}

int64_t max_threads() {
  const unsigned n = std::thread::hardware_concurrency();
  return std::clamp<int64_t>(n, 1, MAX_THREADS_CEILING);
}

// Sends the info lines of each finished iteration, and the move being searched once the
// search has run a second; once the search has ended, the line of the move it plays and
// then its bestmove.
// It reads the lines on a copy of the position of its own.
//
// A level searches more lines than the GUI asked for: the reporter shows the GUI's, and keeps
// the last iteration's lines for the level's choice.
class InfoReporter : public EngineObserver {
 public:
  InfoReporter(Engine& engine, const GamePosition& pos, int64_t start, int shown_lines, bool at_level,
               const modern::LevelParameters& level)
      : engine_(engine), pos_(pos), start_(start), shown_lines_(shown_lines), at_level_(at_level), level_(level) {}
  void iteration_done(const Iteration& r) override;
  void root_move_started(int32_t depth, Move m, int number) override;
  void search_ended(const Searcher& main, Move m) override;
  void answer_due() override;

 private:
  Engine& engine_;
  Move last_shown_ = 0;
  Move last_reply_ = 0;  // the reply the line last shown expects
  RootLine kept_[modern::MAX_LEVEL_LINES];  // the last finished iteration's best lines
  int kept_count_ = 0;
  int32_t kept_depth_ = 0;
  Move played_ = 0, reply_ = 0;  // the move the answer plays and the reply it expects
  GamePosition pos_;
  int64_t start_;
  int shown_lines_;
  bool at_level_;
  modern::LevelParameters level_;
};

// Sends each root move's count, then the total. Stopped, it lists the moves it finished and
// their total, and says so.
class PerftReporter : public PerftObserver {
 public:
  explicit PerftReporter(Engine& engine) : engine_(engine) {}
  void root_move_counted(const Position& pos, Move m, uint64_t count) override;
  void perft_done(uint64_t total, int counted, int moves, bool stopped) override;

 private:
  Engine& engine_;
};

}  // namespace

// What the program keeps: the game's position (or none, after a position it refused), the
// engine service (the table, one search per thread and the threads), the options, the random
// state of the evaluation's noise. The searches run on the service's threads, on copies of
// the position. The reader answers, and requests a stop or turns pondering into the search.
struct Engine {
  // The options the search reads (Ponder only tells that the GUI will ponder: "go ponder"
  // comes either way).
  struct Options {
    int64_t move_overhead = DEFAULT_MOVE_OVERHEAD_MS;
    int64_t hash_mb = DEFAULT_HASH_MB;
    int multi_pv = 1;
    bool modern = true;  // the Search option: the modern search, or the classic one
    bool limit_strength = false;  // UCI_LimitStrength: play at the level of UCI_Elo
    int level_elo = DEFAULT_LEVEL_ELO;
  };

  // Whether the searches are modern ones: the Search option's, or the levels', which are made
  // of the modern search whatever Search says.
  bool runs_modern() const { return options.modern || options.limit_strength; }
  SearchKind search_kind() const { return runs_modern() ? SearchKind::MODERN : SearchKind::CLASSIC; }

  explicit Engine(int default_slot_bits) : default_slot_bits(default_slot_bits), service(default_slot_bits) {}
  // As a new program: the start position, the default options, an empty table and one
  // search; what the memory held before (pawn entries, the move stacks) is of no account.
  void start_afresh() {
    position.set_variant(Variant::NORMAL);
    position.set_up(START_POSITION);
    has_position = true;
    reversible_plies = 0;
    TranspositionTable& table = service.table();
    if (table.slot_bits() != default_slot_bits) table.resize(default_slot_bits);
    table.clear();
    service.set_threads(1);
    options = Options{};
    service.set_kind(search_kind());
    service.clear_history();
  }

  // Reads and answers commands until "quit" or the input's end.
  void run(std::FILE* input);
  // Both threads write whole lines: the reader ("readyok", "uciok"), the search (its info
  // lines and "bestmove").
  void send(const std::string& line);
  // Ends a running search as "stop" does and waits until it has written its bestmove.
  void finish_search() { service.finish(); }
  uint64_t all_nodes(uint64_t main_nodes) const { return main_nodes + service.helper_nodes(); }
  std::string info_line(GamePosition& pos, int32_t depth, int seldepth, int multipv, const RootLine& line,
                        const char* bound, int64_t elapsed, uint64_t nodes) const;
  void uci_command();
  bool spin_value(const std::string& name, const std::string& value, int64_t min, int64_t max, int64_t& v);
  void set_threads(int64_t n);
  void set_hash(int64_t mb);
  template <typename Change>
  void set_search_kind(Change change);
  void setoption_command(const std::vector<std::string>& words);
  void position_command(const std::vector<std::string>& words);
  void go_command(const std::vector<std::string>& words);
  void ponderhit_command();
  void reseed();
  void new_game();
  bool hold_while_searching(const std::string& key, const std::vector<std::string>& words);
  void carry_out_held();

  // The table's size at the start: the default Hash's, unless a test asks for another.
  const int default_slot_bits;
  std::mutex output_mutex;
  GamePosition position;
  bool has_position = true;
  int reversible_plies = 0;  // the position's count for the fifty-move rule
  Random random;
  Random level_random;  // the levels' choice among their best moves, seeded with the game
  Options options;
  // The clock of the side to move that the "go" of the search that ponders gave, which the
  // hit plans for: the reader's alone.
  ClockReading ponder_clock;
  std::vector<char> line_buffer = std::vector<char>(LINE_ROOM + 1);
  // What the search or perft that runs reports to; made at its go.
  std::optional<InfoReporter> reporter;
  PerftReporter perft_reporter{*this};
  // The commands that need the engine idle (ucinewgame, the options that remake the table or
  // the searches), kept while a search runs so that it runs on until its bestmove is due:
  // their key and words, in the order they came, one per key (the last one of a key counts).
  std::vector<std::pair<std::string, std::vector<std::string>>> held;
  EngineService service;  // last, so that it ends before what its searches report to goes
};

namespace {

std::string score_text(int32_t score) {
  const int32_t mate = mate_moves(score);
  return mate ? "mate " + std::to_string(mate) : "cp " + std::to_string(score);
}

// The text of a root line as shown (protocol/line.h): its moves in coordinates. Leaves the
// position as it was.
std::string line_text(GamePosition& pos, const TranspositionTable& table, const RootLine& line, int32_t depth) {
  std::string text;
  visit_line(pos, shown_line(pos, table, line, depth), [&](const Position& at, Move m) {
    if (!text.empty()) text += ' ';
    text += move_text(at, m);
  });
  return text;
}

// The reply the line expects to the move it plays: its second move, or the table's move in
// the position after the first; 0 for none.
Move expected_reply(GamePosition& pos, const TranspositionTable& table, const RootLine& line) {
  if (line.length < 1 || !is_legal_move(pos, line.moves[0])) return 0;
  pos.make_move(line.moves[0]);
  Move reply = line.length >= 2 ? line.moves[1] : table.move_for(pos.wide_key());
  if (reply != 0 && !is_legal_move(pos, reply)) reply = 0;
  pos.unmake_move();
  return reply;
}

}  // namespace

void Engine::send(const std::string& line) {
  std::lock_guard<std::mutex> lock(output_mutex);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// "info depth ... pv ..." for one line.
std::string Engine::info_line(GamePosition& pos, int32_t depth, int seldepth, int multipv, const RootLine& line,
                              const char* bound, int64_t elapsed, uint64_t nodes) const {
  const int64_t ms = std::max<int64_t>(elapsed, 0);
  std::string text = "info depth " + std::to_string(depth) + " seldepth " + std::to_string(std::max(seldepth, depth)) +
                     " multipv " + std::to_string(multipv) + " score " + score_text(line.score) + bound + " nodes " +
                     std::to_string(nodes);
  if (ms > 0) text += " nps " + std::to_string(nodes * 1000 / static_cast<uint64_t>(ms));
  text += " hashfull " + std::to_string(service.table().permille_full()) + " time " + std::to_string(ms);
  const std::string pv = line_text(pos, service.table(), line, depth);
  if (!pv.empty()) text += " pv " + pv;
  return text;
}

namespace {

void InfoReporter::iteration_done(const Iteration& r) {
  for (int k = 0; k < r.line_count && k < shown_lines_; k++)
    engine_.send(engine_.info_line(pos_, r.depth, r.seldepth, k + 1, r.lines[k], "", r.elapsed,
                                   engine_.all_nodes(r.nodes)));
  if (r.line_count > 0) {
    last_shown_ = r.lines[0].moves[0];
    // Now, while the table still holds what the line shown took from it.
    last_reply_ = expected_reply(pos_, engine_.service.table(), r.lines[0]);
  }
  kept_count_ = std::min(r.line_count, modern::MAX_LEVEL_LINES);
  for (int k = 0; k < kept_count_; k++) kept_[k] = r.lines[k];
  kept_depth_ = r.depth;
}

void InfoReporter::root_move_started(int32_t depth, Move m, int number) {
  if (clock_ms() - start_ < CURRMOVE_AFTER_MS) return;
  engine_.send("info depth " + std::to_string(depth) + " currmove " + move_text(pos_, m) + " currmovenumber " +
               std::to_string(number));
}

// At a level (UCI_LimitStrength) the search runs alone, within the clock's limits and the
// level's node budget, with as many lines as the level chooses among (the GUI sees those it
// asked for); it plays the level's choice among the last finished iteration's lines.
void InfoReporter::search_ended(const Searcher& main, Move m) {
  Engine& e = engine_;
  const TranspositionTable& table = e.service.table();
  // The ponder move is the reply of the line shown last: the table may since have lost the
  // entry that line took its second move from.
  Move reply = last_reply_;
  const int chosen = at_level_ && m != 0 && kept_count_ > 1
                         ? modern::level_choice(kept_, kept_count_, level_, static_cast<uint32_t>(e.level_random.next()))
                         : 0;
  if (chosen > 0 && kept_[chosen].moves[0] != m) {
    // The level plays a line other than the best: the last line shown is the one played.
    const RootLine& line = kept_[chosen];
    m = line.moves[0];
    e.send(e.info_line(pos_, kept_depth_, 0, 1, line, "", clock_ms() - start_, e.all_nodes(main.nodes())));
    reply = expected_reply(pos_, table, line);
  } else if (m == 0) {
    e.send(in_check(pos_) ? "info depth 0 score mate 0" : "info depth 0 score cp 0");
  } else if (last_shown_ != m || main.played_score_is_lower_bound()) {
    // The last line shown is the move played.
    RootLine line = main.played_line();
    if (line.length == 0 || line.moves[0] != m) line = {main.last_score(), 1, {m}};
    e.send(e.info_line(pos_, main.played_depth(), 0, 1, line, main.played_score_is_lower_bound() ? " lowerbound" : "",
                       clock_ms() - start_, e.all_nodes(main.nodes())));
    reply = expected_reply(pos_, table, line);
  }
  played_ = m;
  reply_ = reply;
}

void InfoReporter::answer_due() {
  std::string answer = "bestmove " + (played_ ? move_text(pos_, played_) : std::string("0000"));
  if (played_ && reply_) {
    pos_.make_move(played_);
    answer += " ponder " + move_text(pos_, reply_);
    pos_.unmake_move();
  }
  engine_.send(answer);
}

void PerftReporter::root_move_counted(const Position& pos, Move m, uint64_t count) {
  engine_.send(move_text(pos, m) + ": " + std::to_string(count));
}

void PerftReporter::perft_done(uint64_t total, int counted, int moves, bool stopped) {
  engine_.send("");
  if (stopped)
    engine_.send("info string perft stopped: " + std::to_string(counted) + " of " + std::to_string(moves) +
                 " root moves counted");
  engine_.send("Nodes searched: " + std::to_string(total));
}

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

void Engine::uci_command() {
  send(std::string("id name ") + NAME_AND_VERSION);
  send(std::string("id author ") + AUTHOR);
  send("option name Hash type spin default " + std::to_string(DEFAULT_HASH_MB) + " min 1 max " +
       std::to_string(MAX_HASH_MB));
  send("option name Clear Hash type button");
  send("option name Threads type spin default 1 min 1 max " + std::to_string(max_threads()));
  send("option name Ponder type check default false");
  send("option name MultiPV type spin default 1 min 1 max " + std::to_string(MAX_MULTI_PV));
  send("option name UCI_Variant type combo default chess var chess var knightmate");
  send("option name Search type combo default modern var modern var classic");
  send("option name UCI_LimitStrength type check default false");
  send("option name UCI_Elo type spin default " + std::to_string(DEFAULT_LEVEL_ELO) + " min " +
       std::to_string(modern::MIN_LEVEL_ELO) + " max " + std::to_string(modern::MAX_LEVEL_ELO));
  send("option name Move Overhead type spin default " + std::to_string(DEFAULT_MOVE_OVERHEAD_MS) +
       " min 0 max " + std::to_string(MAX_MOVE_OVERHEAD));
  send("uciok");
}

// A spin option's value, or a message that it changes nothing.
bool Engine::spin_value(const std::string& name, const std::string& value, int64_t min, int64_t max, int64_t& v) {
  if (read_number_word(value, v) && v >= min && v <= max) return true;
  send("info string " + name + " takes a whole number from " + std::to_string(min) + " to " + std::to_string(max) +
       ", not " + quote_value(value) + ": it stays as it was");
  return false;
}

void Engine::set_threads(int64_t n) { service.set_threads(static_cast<int>(n)); }

void Engine::set_hash(int64_t mb) {
  const int bits = hash_slot_bits(mb);
  if (bits == service.table().slot_bits() && mb == options.hash_mb) return;
  if (!service.table().resize(bits)) {
    send("info string no memory for a table of " + std::to_string(mb) + " MB: it stays at " +
         std::to_string(options.hash_mb) + " MB");
    return;
  }
  options.hash_mb = mb;
}

// Changes the options as told; when the kind of search they ask for changes, the searches are
// made anew, and the table starts empty: the two searches read its scores each in their own
// way. No search runs.
template <typename Change>
void Engine::set_search_kind(Change change) {
  change();
  service.set_kind(search_kind());
}

// "setoption name NAME [value VALUE]"; names without regard to case. A name it does not know
// or a value out of range gets an info string and changes nothing.
// The options that remake the table or the searches wait while a search runs (checked at
// once, carried out once it has given its answer).
void Engine::setoption_command(const std::vector<std::string>& words) {
  std::string name, value;
  std::string* part = nullptr;
  for (size_t i = 1; i < words.size(); i++) {
    if (words[i] == "name" && part == nullptr) {
      part = &name;
    } else if (words[i] == "value" && part == &name) {
      part = &value;
    } else if (part) {
      if (!part->empty()) *part += ' ';
      *part += words[i];
    }
  }
  const std::string key = lower(name);
  int64_t v = 0;
  if (key == "uci_variant") {
    const std::string variant = lower(value);
    if (variant != "chess" && variant != "knightmate") {
      send("info string UCI_Variant is chess or knightmate, not " + quote_value(value) + ": it stays as it was");
      return;
    }
    position.set_variant(variant == "knightmate" ? Variant::KNIGHTMATE : Variant::NORMAL);
  } else if (key == "search") {
    const std::string kind = lower(value);
    if (kind != "classic" && kind != "modern") {
      send("info string Search is classic or modern, not " + quote_value(value) + ": it stays as it was");
      return;
    }
    if (hold_while_searching(key, words)) return;
    set_search_kind([&] { options.modern = kind == "modern"; });
  } else if (key == "uci_limitstrength") {
    const std::string b = lower(value);
    if (b != "true" && b != "false") {
      send("info string UCI_LimitStrength is true or false, not " + quote_value(value) + ": it stays as it was");
      return;
    }
    if (hold_while_searching(key, words)) return;
    set_search_kind([&] { options.limit_strength = b == "true"; });
  } else if (key == "uci_elo") {
    if (spin_value("UCI_Elo", value, modern::MIN_LEVEL_ELO, modern::MAX_LEVEL_ELO, v))
      options.level_elo = static_cast<int>(v);
  } else if (key == "move overhead") {
    if (spin_value("Move Overhead", value, 0, MAX_MOVE_OVERHEAD, v)) options.move_overhead = v;
  } else if (key == "hash") {
    if (!spin_value("Hash", value, 1, MAX_HASH_MB, v)) return;
    if (hold_while_searching(key, words)) return;
    set_hash(v);
  } else if (key == "clear hash") {
    if (hold_while_searching(key, words)) return;
    service.table().clear();
  } else if (key == "threads") {
    if (!spin_value("Threads", value, 1, max_threads(), v)) return;
    if (hold_while_searching(key, words)) return;
    set_threads(v);
  } else if (key == "multipv") {
    if (spin_value("MultiPV", value, 1, MAX_MULTI_PV, v)) options.multi_pv = static_cast<int>(v);
  } else if (key == "ponder") {
    const std::string b = lower(value);
    if (b != "true" && b != "false") {
      send("info string Ponder is true or false, not " + quote_value(value) + ": it stays as it was");
      return;
    }
  } else {
    send("info string no such option: " + quote(name.empty() ? std::string("(no name)") : name));
  }
}

namespace {

// The FEN's half-move counter (its fifth field), 0 when it has none.
int halfmove_count(const std::string& fen) {
  const std::vector<std::string> fields = split_words(fen);
  int64_t n = 0;
  if (fields.size() < 5 || !read_number_word(fields[4], n) || n < 0) return 0;
  return static_cast<int>(std::min<int64_t>(n, MAX_HALFMOVE_COUNT));
}

// Why no game can reach the position the text set up, or an empty text when one can: a side
// to move written other than "w" or "b", an empty board, a side without its king or with more
// than one.
std::string unreachable_position(const Position& pos, const std::string& fen) {
  const std::vector<std::string> fields = split_words(fen);
  if (fields.size() >= 2 && fields[1] != "w" && fields[1] != "b")
    return "the side to move is " + quote(fields[1]) + ", not w or b";
  if (pos.occupied() == 0) return "the board is empty";
  for (int side = 0; side < 2; side++) {
    const int kings = std::popcount(pos.pieces(side, WHITE_KING));
    const char* name = side == 0 ? "White" : "Black";
    if (kings == 0) return std::string(name) + " has no king";
    if (kings > 1) return std::string(name) + " has " + std::to_string(kings) + " kings";
  }
  return "";
}

}  // namespace

// "position startpos | fen FEN [moves M...]". A position it cannot take (a bad text, a side
// not to move in check, an illegal move in the list) leaves no position: "go" then answers
// "bestmove 0000" until a position it takes comes. A search that runs goes on: it has a copy
// of its root, and the position is the next go's.
void Engine::position_command(const std::vector<std::string>& words) {
  size_t i = 1;
  std::string text;
  if (i < words.size() && words[i] == "startpos") {
    text = START_POSITION;
    i++;
  } else if (i < words.size() && words[i] == "fen") {
    for (i++; i < words.size() && words[i] != "moves"; i++) text += (text.empty() ? "" : " ") + words[i];
  } else {
    send("info string position takes startpos or fen, there is no position now");
    has_position = false;
    return;
  }
  Engine& e = *this;
  GamePosition& pos = e.position;
  e.has_position = false;
  if (text.empty() || !pos.set_up(text.c_str())) {
    send("info string bad position text, there is no position now: " + quote_value(text));
    return;
  }
  if (const std::string why = unreachable_position(pos, text); !why.empty()) {
    send("info string no game reaches this position (" + why + "), there is no position now: " + quote(text));
    return;
  }
  const int other = pos.side_to_move() ^ 1;
  if (pos.pieces(other, WHITE_KING) && attacked_by(pos, other ^ 1, king_square_of(pos, other))) {
    send("info string the side not to move is in check, there is no position now: " + quote(text));
    return;
  }
  e.reversible_plies = halfmove_count(text);
  if (i < words.size() && words[i] == "moves") {
    for (i++; i < words.size(); i++) {
      if (pos.ply() >= GAME_PLY_ROOM) {
        send("info string no room for another move at " + quote(words[i]) + ", there is no position now");
        return;
      }
      const Move m = parse_coordinate_move(pos, words[i]);
      if (m == 0) {
        send("info string illegal move " + quote(words[i]) + ", there is no position now");
        return;
      }
      e.reversible_plies = resets_fifty_move_count(pos, m) ? 0 : std::min(e.reversible_plies + 1, MAX_HALFMOVE_COUNT);
      pos.make_move(m);
    }
  }
  e.has_position = true;
}

void Engine::go_command(const std::vector<std::string>& words) {
  GoArguments go;
  bool ponder = false;
  std::vector<Move> root_moves;
  struct Field { const char* word; int64_t* value; };
  const Field fields[] = {
      {"wtime", &go.time[0]},      {"btime", &go.time[1]},        {"winc", &go.increment[0]},
      {"binc", &go.increment[1]},  {"movestogo", &go.moves_to_go}, {"movetime", &go.move_time},
      {"depth", &go.depth},        {"nodes", &go.nodes},           {"perft", &go.perft},
  };
  const auto is_keyword = [&](const std::string& w) {
    if (w == "infinite" || w == "ponder" || w == "searchmoves" || w == "mate") return true;
    for (const Field& f : fields)
      if (w == f.word) return true;
    return false;
  };
  finish_search();
  for (size_t i = 1; i < words.size(); i++) {
    if (words[i] == "infinite") {
      go.infinite = true;
      continue;
    }
    if (words[i] == "ponder") {
      ponder = true;
      continue;
    }
    if (words[i] == "searchmoves") {
      for (; i + 1 < words.size() && !is_keyword(words[i + 1]); i++) {
        const Move m = has_position ? parse_coordinate_move(position, words[i + 1]) : 0;
        if (m)
          root_moves.push_back(m);
        else
          send("info string searchmoves: " + quote(words[i + 1]) + " is no legal move here, left out");
      }
      continue;
    }
    for (const Field& f : fields) {
      int64_t v = 0;
      if (words[i] == f.word && i + 1 < words.size() && read_number_word(words[i + 1], v)) {
        // A negative clock reading (a GUI's late arithmetic) counts as an empty clock; a
        // depth, node count or perft depth below 1 as 1.
        const bool count = f.value == &go.depth || f.value == &go.nodes || f.value == &go.perft;
        *f.value = std::max<int64_t>(v, count ? 1 : 0);
        i++;
        break;
      }
    }
  }
  if (!has_position) {
    send("info string there is no position to search: send a position first");
    send("bestmove 0000");
    return;
  }
  if (go.perft > 0) {
    const int depth = static_cast<int>(std::min<int64_t>(go.perft, MAX_SEARCH_DEPTH));
    service.perft(position, depth, &perft_reporter);
    return;
  }
  const ClockReading clock = clock_reading(go, position.side_to_move());
  const TimePlan plan = time_plan(clock, options.move_overhead);
  const int multi_pv = options.multi_pv;
  const bool at_level = options.limit_strength;
  const modern::LevelParameters level = modern::level_parameters(options.level_elo);
  EngineGo request;
  SearchLimits& limits = request.limits;
  limits.depth = go.depth > 0 ? static_cast<int32_t>(std::min<int64_t>(go.depth, MAX_SEARCH_DEPTH)) : MAX_SEARCH_DEPTH;
  limits.max_time = plan.soft_ms;
  limits.time_limit = plan.hard_ms;
  limits.node_limit = go.nodes > 0 ? static_cast<uint64_t>(go.nodes) : 0;
  limits.stop_plays_current_best = true;
  // A single reply is played at once only on a game clock; asked for a depth, nodes, a time
  // or an endless search, it is searched as deep as asked.
  limits.single_reply_at_once = !go.infinite && go.time[position.side_to_move()] >= 0;
  SearchReport& report = request.report;
  report.collect_lines = true;
  report.multi_pv = multi_pv;
  if (at_level) {
    report.multi_pv = std::max(multi_pv, std::min(level.lines, modern::MAX_LEVEL_LINES));
    if (level.nodes != 0) limits.node_limit = limits.node_limit != 0 ? std::min(limits.node_limit, level.nodes) : level.nodes;
  }
  report.root_moves = root_moves;
  request.game.noise_seed = static_cast<uint32_t>(random.state());
  request.game.root_reversible_plies = reversible_plies;
  request.ponder = ponder;
  request.wait_for_stop = go.infinite;
  request.alone = at_level;
  ponder_clock = clock;
  reporter.emplace(*this, position, clock_ms(), multi_pv, at_level, level);
  service.go(position, request, &*reporter);
}

// The opponent played the move pondered on: the search goes on, now with the clock its "go"
// gave, counted from now.
void Engine::ponderhit_command() {
  const TimePlan plan = time_plan(ponder_clock, options.move_overhead);
  service.ponderhit(plan.soft_ms, plan.hard_ms);
}

// The evaluation adds a little noise from the random seed: a new game takes a new seed from
// the calendar clock, as the console program's new game does.
// The levels' choices draw from a generator of their own, seeded alike.
void Engine::reseed() {
  random = Random(static_cast<int32_t>(static_cast<uint32_t>(std::time(nullptr))));
  level_random = Random(std::max<int32_t>(random.state() & 0x7fffffff, 1));
}

// "ucinewgame": an empty table, searches that have learnt nothing, a new seed.
void Engine::new_game() {
  if (hold_while_searching("ucinewgame", {"ucinewgame"})) return;
  service.table().clear();
  service.clear_history();
  reseed();
}

// Whether a search (or perft) runs, and so the command (of that key) is kept for when it has
// given its answer; an earlier one of the same key gives way to it.
bool Engine::hold_while_searching(const std::string& key, const std::vector<std::string>& words) {
  if (!service.busy()) return false;
  std::erase_if(held, [&](const auto& h) { return h.first == key; });
  held.emplace_back(key, words);
  return true;
}

// Carries out the commands kept while a search ran, in order; none runs now.
void Engine::carry_out_held() {
  std::vector<std::pair<std::string, std::vector<std::string>>> now;
  now.swap(held);
  for (const auto& [key, words] : now) {
    if (key == "ucinewgame")
      new_game();
    else
      setoption_command(words);
  }
}

EngineMemory::EngineMemory() : engine_(std::make_unique<Engine>(hash_slot_bits(DEFAULT_HASH_MB))) {}
EngineMemory::EngineMemory(int table_slot_bits) : engine_(std::make_unique<Engine>(table_slot_bits)) {}
EngineMemory::~EngineMemory() = default;

void run(std::FILE* input) {
  EngineMemory memory;
  run(input, memory);
}

void run(std::FILE* input, EngineMemory& memory) { memory.engine_->run(input); }

void Engine::run(std::FILE* input) {
  start_afresh();
  reseed();
  std::string line;
  std::vector<char>& buffer = line_buffer;
  for (;;) {
    int kept = 0;
    const LineRead read = read_line(input, buffer.data(), LINE_ROOM + 1, kept, nullptr);
    if (read == LineRead::END) break;
    line.assign(buffer.data(), static_cast<size_t>(kept));
    const std::vector<std::string> words = split_words(line);
    if (!held.empty() && !service.busy()) carry_out_held();
    if (!words.empty()) {
      const std::string& command = words[0];
      if (command == "uci") {
        uci_command();
      } else if (command == "isready") {
        send("readyok");
      } else if (command == "stop") {
        if (service.busy()) service.stop();
      } else if (command == "ponderhit") {
        ponderhit_command();
      } else if (command == "quit") {
        break;
      } else if (command == "ucinewgame") {
        new_game();
      } else if (command == "setoption") {
        setoption_command(words);
      } else if (command == "position") {
        position_command(words);
      } else if (command == "go") {
        // What was kept for the end of the last search comes before this one.
        finish_search();
        carry_out_held();
        go_command(words);
      }
    }
    if (read == LineRead::UNFINISHED) break;
  }
  finish_search();
}

}  // namespace tobrik::uci
