#include "uci/engine.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <ctime>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "front/version.h"
#include "position/attacks.h"
#include "position/capacity.h"
#include "position/hash.h"
#include "position/make_move.h"
#include "position/movegen.h"
#include "position/notation.h"
#include "position/perft.h"
#include "position/position.h"
#include "position/rules.h"
#include "search/root.h"
#include "search/search.h"
#include "uci/time_control.h"

namespace tobrik::uci {

namespace {

constexpr int64_t DEFAULT_MOVE_OVERHEAD = 30;
constexpr int64_t MAX_MOVE_OVERHEAD = 5000;
// The longest principal variation shown; well inside the room the stacks keep for one.
constexpr int PV_LENGTH = 64;
// After this many failed reads in a row the input counts as ended.
constexpr int READ_ERROR_LIMIT = 100;
// A move text longer than this is cut in the messages that quote it.
constexpr size_t QUOTE_LENGTH = 40;

// Both threads write whole lines: the reader ("readyok", "uciok"), the search (its info lines
// and "bestmove").
std::mutex output_mutex;
void send(const std::string& line) {
  std::lock_guard<std::mutex> lock(output_mutex);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

std::string quote(const std::string& text) {
  return text.size() <= QUOTE_LENGTH ? text : text.substr(0, QUOTE_LENGTH) + "...";
}

int64_t move_overhead = DEFAULT_MOVE_OVERHEAD;

// The search runs on its own thread; while it runs, only it touches the position, the tables
// and the search settings. The reader only answers, and requests a stop.
std::thread worker;
std::mutex stop_mutex;
std::condition_variable stop_signal;

void request_stop() {
  {
    std::lock_guard<std::mutex> lock(stop_mutex);
    stop_request = true;
  }
  stop_signal.notify_all();
}

// Ends a running search as "stop" does and waits until it has written its bestmove.
void finish_search() {
  if (!worker.joinable()) return;
  request_stop();
  worker.join();
}

template <typename Job>
void start_job(Job job) {
  finish_search();
  stop_request = false;
  worker = std::thread(job);
}

bool is_promotion(Move m) {
  const int piece = position.board[move_from(m)];
  const int to = move_to(m);
  return (m & MOVE_SPECIAL) &&
         ((piece == WHITE_PAWN && rank_of(to) == 7) || (piece == BLACK_PAWN && rank_of(to) == 0));
}

// The promotion letter UCI writes: lower case, and "m" for the king-stepping piece of
// Knightmate.
char promotion_char(Move m) {
  const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(PROMOTION_LETTERS[promotion_index(m)])));
  return knightmate && c == 'n' ? 'm' : c;
}

std::string square_text(int square) {
  return {static_cast<char>('a' + file_of(square)), static_cast<char>('1' + rank_of(square))};
}

std::string score_text(int32_t score) {
  const int32_t magnitude = score < 0 ? -score : score;
  if (magnitude > -MATE_BAND) {
    // Mate with the n-th own move scores MATE_SCORE + 1 - n; being mated after n, its negative.
    const int32_t n = MATE_SCORE + 1 - magnitude;
    return "mate " + std::to_string(score < 0 ? -n : n);
  }
  return "cp " + std::to_string(score);
}

void report_iteration(const iteration_result& r) {
  const int64_t ms = std::max<int64_t>(r.elapsed, 0);
  const uint64_t nps = ms > 0 ? r.nodes * 1000 / static_cast<uint64_t>(ms) : r.nodes;
  send("info depth " + std::to_string(r.depth) + " score " + score_text(r.score) + " time " +
       std::to_string(ms) + " nodes " + std::to_string(r.nodes) + " nps " +
       std::to_string(nps) + " pv " + table_line(r.best_move, PV_LENGTH));
}

void search_job(search_plan plan) {
  clear_search_tables();
  compute_attacks();  // the root moves are generated and ordered with the root's own maps
  max_depth = plan.depth;
  max_time = plan.soft_ms;
  time_limit = plan.hard_ms;
  node_limit = plan.nodes;
  iteration_sink = report_iteration;
  stop_plays_current_best = true;
  const Move m = root_search(plan.depth);
  time_limit = 0;
  node_limit = 0;
  if (m == 0) {
    compute_attacks();
    send(in_check() ? "info depth 0 score mate 0" : "info depth 0 score cp 0");
  }
  if (plan.wait_for_stop) {
    std::unique_lock<std::mutex> lock(stop_mutex);
    stop_signal.wait(lock, [] { return stop_request.load(); });
  }
  send("bestmove " + (m ? move_text(m) : std::string("0000")));
}

void perft_job(int depth) {
  compute_attacks();
  const int base = move_sp;
  generate_moves(0);
  const int end = move_sp;
  uint64_t total = 0;
  for (int i = base; i < end; i++) {
    const Move m = move_stack[i].move;
    const std::string text = move_text(m);
    make_move(m);
    compute_attacks();
    if (!mover_in_check()) {
      const uint64_t count = perft(depth - 1);
      total += count;
      send(text + ": " + std::to_string(count));
    }
    unmake_move();
  }
  move_sp = base;
  send("");
  send("Nodes searched: " + std::to_string(total));
}

std::vector<std::string> split(const std::string& line) {
  std::vector<std::string> words;
  size_t i = 0;
  auto space = [&](size_t k) { return std::isspace(static_cast<unsigned char>(line[k])) != 0; };
  while (i < line.size()) {
    while (i < line.size() && space(i)) i++;
    const size_t begin = i;
    while (i < line.size() && !space(i)) i++;
    if (i > begin) words.push_back(line.substr(begin, i - begin));
  }
  return words;
}

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A decimal number with an optional sign, saturated far beyond any real clock; false for any
// other text.
bool read_number(const std::string& text, int64_t& value) {
  size_t i = text[0] == '-' || text[0] == '+' ? 1 : 0;
  if (i == text.size()) return false;
  constexpr int64_t cap = int64_t{1} << 50;
  int64_t v = 0;
  for (; i < text.size(); i++) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    if (v < cap) v = v * 10 + (text[i] - '0');
  }
  value = text[0] == '-' ? -v : v;
  return true;
}

void uci_command() {
  send(std::string("id name ") + NAME_AND_VERSION);
  send(std::string("id author ") + AUTHOR);
  send("option name UCI_Variant type combo default chess var chess var knightmate");
  send("option name Move Overhead type spin default " + std::to_string(DEFAULT_MOVE_OVERHEAD) +
       " min 0 max " + std::to_string(MAX_MOVE_OVERHEAD));
  send("uciok");
}

// "setoption name NAME [value VALUE]"; names without regard to case.
void setoption_command(const std::vector<std::string>& words) {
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
  name = lower(name);
  if (name == "uci_variant") {
    const std::string v = lower(value);
    if (v != "chess" && v != "knightmate") return;
    finish_search();
    knightmate = v == "knightmate";
  } else if (name == "move overhead") {
    int64_t ms = 0;
    if (value.empty() || !read_number(value, ms) || ms < 0 || ms > MAX_MOVE_OVERHEAD) return;
    move_overhead = ms;
  }
}

// "position startpos | fen FEN [moves M...]": a bad position text changes nothing; the move
// list is read up to its first illegal move.
void position_command(const std::vector<std::string>& words) {
  size_t i = 1;
  std::string text;
  if (i < words.size() && words[i] == "startpos") {
    text = START_POSITION;
    i++;
  } else if (i < words.size() && words[i] == "fen") {
    for (i++; i < words.size() && words[i] != "moves"; i++) text += (text.empty() ? "" : " ") + words[i];
    if (text.empty()) return;
  } else {
    return;
  }
  finish_search();
  if (!setup_board(text.c_str(), false)) {
    send("info string bad position text, the position stays as it was: " + quote(text));
    return;
  }
  if (i >= words.size() || words[i] != "moves") return;
  for (i++; i < words.size(); i++) {
    if (ply >= GAME_PLY_ROOM) {
      send("info string no room for another move: the moves from " + quote(words[i]) +
           " on are not played");
      return;
    }
    const Move m = parse_coordinate_move(words[i]);
    if (m == 0) {
      send("info string illegal move " + quote(words[i]) + ": the moves from here on are not played");
      return;
    }
    make_move(m);
    hash_history[ply] = hash_key();
  }
}

void go_command(const std::vector<std::string>& words) {
  go_arguments go;
  struct Field { const char* word; int64_t* value; };
  const Field fields[] = {
      {"wtime", &go.time[0]},      {"btime", &go.time[1]},        {"winc", &go.increment[0]},
      {"binc", &go.increment[1]},  {"movestogo", &go.moves_to_go}, {"movetime", &go.move_time},
      {"depth", &go.depth},        {"nodes", &go.nodes},           {"perft", &go.perft},
  };
  for (size_t i = 1; i < words.size(); i++) {
    if (words[i] == "infinite") {
      go.infinite = true;
      continue;
    }
    for (const Field& f : fields) {
      int64_t v = 0;
      if (words[i] == f.word && i + 1 < words.size() && read_number(words[i + 1], v)) {
        // A negative clock reading (a GUI's late arithmetic) counts as an empty clock; a
        // depth, node count or perft depth below 1 as 1.
        const bool count = f.value == &go.depth || f.value == &go.nodes || f.value == &go.perft;
        *f.value = std::max<int64_t>(v, count ? 1 : 0);
        i++;
        break;
      }
    }
  }
  finish_search();
  if (go.perft > 0) {
    const int depth = static_cast<int>(std::min<int64_t>(go.perft, MAX_SEARCH_DEPTH));
    start_job([depth] { perft_job(depth); });
    return;
  }
  const search_plan plan = plan_search(go, ply & 1, move_overhead);
  start_job([plan] { search_job(plan); });
}

// Reads one line, keeping at most LINE_ROOM characters of it; false at the end of input.
// An unfinished last line still counts as a line.
bool read_line(std::FILE* input, std::string& line) {
  line.clear();
  bool any = false;
  int failures = 0;
  for (;;) {
    errno = 0;
    const int c = std::getc(input);
    if (c == EOF) {
      if (std::ferror(input) && ++failures < READ_ERROR_LIMIT) {
        std::clearerr(input);
        continue;
      }
      return any;
    }
    failures = 0;
    any = true;
    if (c == '\n') return true;
    if (line.size() < static_cast<size_t>(LINE_ROOM)) line.push_back(static_cast<char>(c));
  }
}

// The evaluation adds a little noise from the random seed: a new game takes a new seed from
// the calendar clock, as the console program's new game does.
void reseed() { rand_seed = static_cast<int32_t>(static_cast<uint32_t>(std::time(nullptr))); }

}  // namespace

std::string move_text(Move m) {
  std::string text = square_text(move_from(m)) + square_text(move_to(m));
  if (is_promotion(m)) text += promotion_char(m);
  return text;
}

Move parse_coordinate_move(const std::string& text) {
  if (text.size() != 4 && text.size() != 5) return 0;
  auto file = [&](size_t i) { return text[i] >= 'a' && text[i] <= 'h'; };
  auto rank = [&](size_t i) { return text[i] >= '1' && text[i] <= '8'; };
  if (!file(0) || !rank(1) || !file(2) || !rank(3)) return 0;
  const int from = make_square(text[0] - 'a', text[1] - '1');
  const int to = make_square(text[2] - 'a', text[3] - '1');
  char promotion = text.size() == 5 ? static_cast<char>(std::tolower(static_cast<unsigned char>(text[4]))) : 0;
  if (knightmate && promotion == 'n') promotion = 'm';  // either name of the king-stepping piece
  compute_attacks();
  const int base = move_sp;
  generate_moves(0);
  Move found = 0;
  for (int i = base; i < move_sp && !found; i++) {
    const Move m = move_stack[i].move;
    if (move_from(m) != from || move_to(m) != to) continue;
    if ((is_promotion(m) ? promotion_char(m) : 0) != promotion) continue;
    if (!is_illegal(m)) found = m;
  }
  move_sp = base;
  return found;
}

std::string table_line(Move m, int max_length) {
  const int root = ply;
  std::string line = move_text(m);
  make_move(m);
  hash_history[ply] = hash_key();
  for (int length = 1; length < max_length; length++) {
    const Move next = table_move(hash_history[ply]);
    if (next == 0 || !is_legal_move(next)) break;
    const std::string text = move_text(next);
    make_move(next);
    const uint32_t key = hash_key();
    bool repeated = false;
    for (int i = root; i < ply && !repeated; i++) repeated = hash_history[i] == key;
    if (repeated) {
      unmake_move();
      break;
    }
    hash_history[ply] = key;
    line += ' ' + text;
  }
  while (ply > root) unmake_move();
  compute_attacks();
  return line;
}

void run(std::FILE* input) {
  fill_zobrist();
  setup_board(START_POSITION);
  reseed();
  std::string line;
  while (read_line(input, line)) {
    const std::vector<std::string> words = split(line);
    if (words.empty()) continue;
    const std::string& command = words[0];
    if (command == "uci") {
      uci_command();
    } else if (command == "isready") {
      send("readyok");
    } else if (command == "stop") {
      if (worker.joinable()) request_stop();
    } else if (command == "quit") {
      break;
    } else if (command == "ucinewgame") {
      finish_search();
      clear_search_tables();
      reseed();
    } else if (command == "setoption") {
      setoption_command(words);
    } else if (command == "position") {
      position_command(words);
    } else if (command == "go") {
      go_command(words);
    }
  }
  finish_search();
}

}  // namespace tobrik::uci
