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

#include "front/input.h"
#include "front/version.h"
#include "position/attacks.h"
#include "position/capacity.h"
#include "position/movegen.h"
#include "position/perft.h"
#include "position/position.h"
#include "search/search.h"
#include "search/table.h"
#include "uci/time_control.h"

namespace tobrik::uci {

namespace {

constexpr int64_t DEFAULT_MOVE_OVERHEAD = 30;
constexpr int64_t MAX_MOVE_OVERHEAD = 5000;
// The longest principal variation shown; well inside the room the stacks keep for one.
constexpr int PV_LENGTH = 64;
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

// What the program keeps: the game's position, the table and the search, the random state
// of the evaluation's noise. The search runs on its own thread; while it runs, only it
// touches them. The reader only answers, and requests a stop.
struct Engine {
  Engine() : search(std::make_unique<Search>(table)) {}
  Position position;
  TranspositionTable table;
  std::unique_ptr<Search> search;
  Random random;
  int64_t move_overhead = DEFAULT_MOVE_OVERHEAD;
};
Engine* engine;

std::thread worker;
std::mutex stop_mutex;
std::condition_variable stop_signal;
bool stop_requested = false;  // under stop_mutex: for a search that waits for "stop"

void request_stop() {
  {
    std::lock_guard<std::mutex> lock(stop_mutex);
    stop_requested = true;
  }
  engine->search->request_stop();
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
  stop_requested = false;
  engine->search->clear_stop_request();
  worker = std::thread(job);
}

bool is_promotion(const Position& pos, Move m) {
  const int piece = pos.piece_on(move_from(m));
  const int to = move_to(m);
  return (m & MOVE_SPECIAL) &&
         ((piece == WHITE_PAWN && rank_of(to) == 7) || (piece == BLACK_PAWN && rank_of(to) == 0));
}

// The promotion letter UCI writes: lower case, and "m" for the king-stepping piece of
// Knightmate.
char promotion_char(const Position& pos, Move m) {
  const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(PROMOTION_LETTERS[promotion_index(m)])));
  return pos.knightmate() && c == 'n' ? 'm' : c;
}

std::string square_name(int square) {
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

// Sends one info line per finished iteration, the line of play taken from the table.
class InfoReporter : public SearchObserver {
 public:
  void iteration_done(const Iteration& r) override {
    const int64_t ms = std::max<int64_t>(r.elapsed, 0);
    const uint64_t nps = ms > 0 ? r.nodes * 1000 / static_cast<uint64_t>(ms) : r.nodes;
    send("info depth " + std::to_string(r.depth) + " score " + score_text(r.score) + " time " +
         std::to_string(ms) + " nodes " + std::to_string(r.nodes) + " nps " + std::to_string(nps) + " pv " +
         table_line(engine->position, engine->table, r.best_move, PV_LENGTH));
  }
};

void search_job(SearchPlan plan) {
  Engine& e = *engine;
  e.table.clear();
  e.search->clear_history();
  SearchLimits limits;
  limits.depth = plan.depth;
  limits.max_time = plan.soft_ms;
  limits.time_limit = plan.hard_ms;
  limits.node_limit = plan.nodes;
  limits.stop_plays_current_best = true;
  limits.noise_seed = static_cast<uint32_t>(e.random.state());
  InfoReporter reporter;
  const Move m = e.search->run(e.position, limits, &reporter);
  if (m == 0) send(in_check(e.position) ? "info depth 0 score mate 0" : "info depth 0 score cp 0");
  if (plan.wait_for_stop) {
    std::unique_lock<std::mutex> lock(stop_mutex);
    stop_signal.wait(lock, [] { return stop_requested; });
  }
  send("bestmove " + (m ? move_text(e.position, m) : std::string("0000")));
}

void perft_job(int depth) {
  Position& pos = engine->position;
  uint64_t total = 0;
  for (const MoveEntry& e : LegalMoves(pos)) {
    const std::string text = move_text(pos, e.move);
    pos.make_move(e.move);
    const uint64_t count = perft(pos, depth - 1);
    total += count;
    send(text + ": " + std::to_string(count));
    pos.unmake_move();
  }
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

// A word that is a decimal number with an optional sign, saturated far beyond any real
// clock; false for any other text.
bool read_number(const std::string& text, int64_t& value) {
  const char* c = text.c_str();
  return read_integer(c, value) && *c == '\0';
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
    engine->position.set_variant(v == "knightmate" ? Variant::KNIGHTMATE : Variant::NORMAL);
  } else if (name == "move overhead") {
    int64_t ms = 0;
    if (value.empty() || !read_number(value, ms) || ms < 0 || ms > MAX_MOVE_OVERHEAD) return;
    engine->move_overhead = ms;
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
  Position& pos = engine->position;
  if (!pos.set_up(text.c_str())) {
    send("info string bad position text, the position stays as it was: " + quote(text));
    return;
  }
  if (i >= words.size() || words[i] != "moves") return;
  for (i++; i < words.size(); i++) {
    if (pos.ply() >= GAME_PLY_ROOM) {
      send("info string no room for another move: the moves from " + quote(words[i]) +
           " on are not played");
      return;
    }
    const Move m = parse_coordinate_move(pos, words[i]);
    if (m == 0) {
      send("info string illegal move " + quote(words[i]) + ": the moves from here on are not played");
      return;
    }
    pos.make_move(m);
  }
}

void go_command(const std::vector<std::string>& words) {
  GoArguments go;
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
  const SearchPlan plan = plan_search(go, engine->position.side_to_move(), engine->move_overhead);
  start_job([plan] { search_job(plan); });
}

// The evaluation adds a little noise from the random seed: a new game takes a new seed from
// the calendar clock, as the console program's new game does.
void reseed() { engine->random = Random(static_cast<int32_t>(static_cast<uint32_t>(std::time(nullptr)))); }

}  // namespace

std::string move_text(const Position& pos, Move m) {
  std::string text = square_name(move_from(m)) + square_name(move_to(m));
  if (is_promotion(pos, m)) text += promotion_char(pos, m);
  return text;
}

Move parse_coordinate_move(Position& pos, const std::string& text) {
  if (text.size() != 4 && text.size() != 5) return 0;
  auto file = [&](size_t i) { return text[i] >= 'a' && text[i] <= 'h'; };
  auto rank = [&](size_t i) { return text[i] >= '1' && text[i] <= '8'; };
  if (!file(0) || !rank(1) || !file(2) || !rank(3)) return 0;
  const int from = make_square(text[0] - 'a', text[1] - '1');
  const int to = make_square(text[2] - 'a', text[3] - '1');
  char promotion = text.size() == 5 ? static_cast<char>(std::tolower(static_cast<unsigned char>(text[4]))) : 0;
  if (pos.knightmate() && promotion == 'n') promotion = 'm';  // either name of the king-stepping piece
  for (const MoveEntry& e : LegalMoves(pos)) {
    const Move m = e.move;
    if (move_from(m) != from || move_to(m) != to) continue;
    if ((is_promotion(pos, m) ? promotion_char(pos, m) : 0) != promotion) continue;
    return m;
  }
  return 0;
}

std::string table_line(Position& pos, const TranspositionTable& table, Move m, int max_length) {
  const int root = pos.ply();
  std::string line = move_text(pos, m);
  pos.make_move(m);
  for (int length = 1; length < max_length; length++) {
    const Move next = table.move_for(pos.wide_key());
    if (next == 0 || !is_legal_move(pos, next)) break;
    const std::string text = move_text(pos, next);
    pos.make_move(next);
    const uint32_t key = pos.key();
    bool repeated = false;
    for (int i = root; i < pos.ply() && !repeated; i++) repeated = pos.key_at(i) == key;
    if (repeated) {
      pos.unmake_move();
      break;
    }
    line += ' ' + text;
  }
  while (pos.ply() > root) pos.unmake_move();
  return line;
}

void run(std::FILE* input) {
  const auto state = std::make_unique<Engine>();
  engine = state.get();
  engine->position.set_up(START_POSITION);
  reseed();
  std::string line;
  std::vector<char> buffer(LINE_ROOM + 1);
  for (;;) {
    int kept = 0;
    const LineRead read = read_line(input, buffer.data(), LINE_ROOM + 1, kept, nullptr);
    if (read == LineRead::END) break;
    line.assign(buffer.data(), static_cast<size_t>(kept));
    const std::vector<std::string> words = split(line);
    if (!words.empty()) {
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
        engine->table.clear();
        engine->search->clear_history();
        reseed();
      } else if (command == "setoption") {
        setoption_command(words);
      } else if (command == "position") {
        position_command(words);
      } else if (command == "go") {
        go_command(words);
      }
    }
    if (read == LineRead::UNFINISHED) break;
  }
  finish_search();
  engine = nullptr;
}

}  // namespace tobrik::uci
