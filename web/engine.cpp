// The engine as the web page sees it: every call from the page into the engine is here, and
// nothing else in web/ touches the engine. The page holds the game (a start position and the
// moves from it) and sends all of it with each question, so that this file keeps nothing from
// one call to the next but the tables that any search clears first.
//
// The questions, each a C function that takes plain values and text and returns JSON text
// (valid until the next call):
//   tobrik_version()                              {"name": "Tobrik 1.4.1", "author": ...}
//   tobrik_game(variant, fen, moves)              the game: the position now, its legal moves
//                                                 with their SAN, the moves played in SAN, the
//                                                 FEN, and the result when the game is over
//   tobrik_search(variant, fen, moves, movetime_ms, depth, seed)
//                                                 the engine's move; every finished iteration is
//                                                 reported on the way (tobrik_report below), and
//                                                 so is the search's progress inside one
// The replies (on a refusal {"ok": false, "error": TEXT} instead):
//   game:   ok, variant, start (the start FEN as taken, with its counters), fen, board (the
//           placement with N for the king-stepping piece, for the board library), turn ("w" or
//           "b"), check, halfmove, fullmove, result ("*", "1-0", "0-1", "1/2-1/2"), reason
//           ("checkmate", "stalemate", "threefold repetition", "fifty-move rule", "bare kings",
//           "insufficient material" or ""), moves (the legal moves: uci, from, to, promotion,
//           san), history and history_uci (the moves played, in SAN and coordinates)
//   search: ok, best (coordinates), san, score and mate (as in an iteration), nodes, ms, depth
//           (of the last finished iteration), mate_stop (true when a proven mate ended it)
//   iteration (through tobrik_report, kind 0): depth, score (centipawns, side to move's view),
//           mate (moves to mate, negative when mated, or null), ms, nodes, nps, pv and pv_uci
//   progress (through tobrik_report, kind 1; when a root move's search begins with another
//           best move than the page was last told, and every PROGRESS_MS while searching):
//           depth (of the iteration under way), number and of (the root move searched, from 1,
//           of how many), move and move_uci (it), best and best_uci (the move a stop would play
//           now: the best of this iteration once its first move is searched, else the last
//           iteration's), nodes, ms
// variant is 0 for normal chess and 1 for Knightmate; moves are coordinate moves separated by
// blanks ("e2e4 e7e5 e1g1 e7e8q"; in Knightmate "m" names the king-stepping piece, "n" is
// read as it too). A search by time gives movetime_ms (the most the move may take) and depth
// 0; a search to a depth gives the depth and, unless 0, the most it may take in movetime_ms
// (an iteration still running then is ended and the best move found so far is played).
// Either way a search whose finished iteration has proven a mate, as deep as the mate goes,
// plays at once.
#include <algorithm>
#include <bit>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "protocol/line.h"
#include "protocol/move_text.h"
#include "protocol/position_text.h"
#include "protocol/score.h"
#include "protocol/version.h"
#include "position/attacks.h"
#include "position/capacity.h"
#include "position/movegen.h"
#include "position/notation.h"
#include "position/position.h"
#include "search/engine_service.h"
#include "search/modern/level.h"
#include "search/search.h"
#include "search/table.h"
#include "search/time_manager.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#define TOBRIK_EXPORT extern "C" EMSCRIPTEN_KEEPALIVE
// Hands the page a report of the running search as JSON text, a finished iteration (kind 0)
// or its progress (kind 1): the worker posts it on at once, while the search goes on.
EM_JS(void, tobrik_report, (int kind, const char* json), {
  if (Module.onReport) Module.onReport(kind, UTF8ToString(json));
});
#else
#define TOBRIK_EXPORT extern "C"
// Outside the browser (the native tests) the reports go to whoever listens here.
void (*tobrik_iteration_listener)(const char* json);
void (*tobrik_progress_listener)(const char* json);
void (*tobrik_analysis_listener)(const char* json);
void tobrik_report(int kind, const char* json) {
  void (*listener)(const char*) =
      kind == 0 ? tobrik_iteration_listener : kind == 1 ? tobrik_progress_listener : tobrik_analysis_listener;
  if (listener) listener(json);
}
// And they may give the page's search a clock of their own, which the reports read too.
int64_t (*tobrik_test_clock)() = nullptr;
#endif

namespace {
// The clock of the page's search and its reports, in milliseconds.
int64_t now_ms() {
#ifndef __EMSCRIPTEN__
  if (tobrik_test_clock) return tobrik_test_clock();
#endif
  return tobrik::clock_ms();
}
}  // namespace

TOBRIK_EXPORT const char* tobrik_version();
TOBRIK_EXPORT const char* tobrik_game(int variant, const char* fen, const char* moves);
TOBRIK_EXPORT const char* tobrik_search(int variant, const char* fen, const char* moves,
                                        int movetime_ms, int depth, int seed);

namespace {

using namespace tobrik;

// The search's progress is reported at least this often, in milliseconds.
constexpr int64_t PROGRESS_MS = 200;
// Room for the moves of a game: the core's own, less a margin that keeps every search of the
// last position inside its stacks.
constexpr int GAME_MOVES_ROOM = GAME_PLY_ROOM - 2;

std::string reply;  // the text the last call returned

// JSON text of a string.
std::string quoted(const std::string& text) {
  std::string q = "\"";
  for (const unsigned char c : text) {
    if (c == '"' || c == '\\') {
      q += '\\';
      q += static_cast<char>(c);
    } else if (c < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      q += escape;
    } else {
      q += static_cast<char>(c);
    }
  }
  return q + '"';
}

// The position of the game asked about, and the engine service (the table and the modern
// search, as tobrik-uci's by default, run on the page worker's own thread: there are no
// others): made at the first call and kept, as every search clears the tables first.
struct Engine {
  Engine();
  GamePosition pos;
  EngineService service{TranspositionTable::CONSOLE_SLOT_BITS, Threading::CALLER};
};
std::unique_ptr<Engine> engine;

GamePosition& position() {
  if (!engine) engine = std::make_unique<Engine>();
  return engine->pos;
}

int64_t page_clock();
Engine::Engine() { service.set_clock(page_clock); }

// The promotion letter of a coordinate move (protocol/move_text.h); "" for any other move.
std::string promotion_text(const Position& pos, Move m) {
  return is_promotion(pos, m) ? std::string(1, promotion_char(pos, m)) : std::string();
}

// SAN as the core writes it, with the king-stepping piece of Knightmate named M as its
// promotion already is (and as Knightmate players and programs name it).
std::string san_of(const Position& pos, Move m) {
  std::string san = san_text(pos, m).c_str();
  if (pos.knightmate() && !san.empty() && san[0] == 'N') san[0] = 'M';
  return san;
}

// The legal moves of the side to move.
std::vector<Move> legal_moves(GamePosition& pos) {
  std::vector<Move> moves;
  for (const MoveEntry& e : LegalMoves(pos)) moves.push_back(e.move);
  return moves;
}

// The legal move a coordinate text names, or 0: the page writes its promotion letters in
// lower case and takes no other.
Move find_move(const Position& pos, const std::string& text) {
  if (text.size() == 5 && std::isupper(static_cast<unsigned char>(text[4]))) return 0;
  return parse_coordinate_move(pos, text);
}

// The square a pawn that may be taken en passant passed over, when the side to move can take
// it: FEN names it only then, and a position repeats only with the same chance of it.
int en_passant_target(GamePosition& pos) {
  if (pos.ep_square() == 0) return -1;
  for (const Move m : legal_moves(pos))
    if (kind_of(m, pos.piece_on(move_from(m))) == MoveKind::EN_PASSANT) return move_to(m);
  return -1;
}

// The first four fields of the FEN: what makes two positions the same for a repetition.
std::string position_text(GamePosition& pos) {
  std::string t = placement_text(pos);
  t += pos.side_to_move() ? " b " : " w ";
  const uint8_t flags = pos.castle_flags();
  if (flags & WHITE_SHORT) t += 'K';
  if (flags & WHITE_LONG) t += 'Q';
  if (flags & BLACK_SHORT) t += 'k';
  if (flags & BLACK_LONG) t += 'q';
  if (!flags) t += '-';
  const int ep = en_passant_target(pos);
  t += ' ' + (ep >= 0 ? square_name(ep) : std::string("-"));
  return t;
}

// The placement as a board library reads it: the plain letters of chess, N for the
// king-stepping piece in either variant.
std::string board_text(GamePosition& pos) {
  std::string t = position_text(pos);
  t.resize(t.find(' '));
  for (char& c : t)
    if (c == 'M' || c == 'm') c = c == 'M' ? 'N' : 'n';
  return t;
}

// The half-move clock and the move number of a FEN, which the core does not read: its fifth
// and sixth fields, when they are numbers.
void read_counters(const std::vector<std::string>& fields, int& halfmove, int& fullmove) {
  halfmove = 0;
  fullmove = 1;
  const auto number = [](const std::string& text, int low, int fallback) {
    if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos)
      return fallback;
    const int n = std::atoi(text.c_str());
    return n < low ? fallback : n;
  };
  if (fields.size() > 4) halfmove = number(fields[4], 0, 0);
  if (fields.size() > 5) fullmove = number(fields[5], 1, 1);
}

// The game as the page sends it, replayed on the core's position.
struct Game {
  std::string error;        // empty when the game could be set up
  std::string start_fen;    // the start position as the core took it, with its counters
  std::vector<std::string> history_uci, history_san;
  std::vector<std::string> positions;  // position_text of each position, the start's first
  int halfmove = 0, fullmove = 1;
};

// Sets up the start position and plays the moves, keeping each position's key where the
// search looks for repetitions.
// The fields of a FEN: its words between blanks.
std::vector<std::string> fen_fields(const char* fen) {
  std::vector<std::string> fields;
  std::string field;
  for (const char* c = fen;; c++) {
    if (*c == 0 || *c == ' ' || *c == '\t' || *c == '\n' || *c == '\r') {
      if (!field.empty()) fields.push_back(field);
      field.clear();
      if (*c == 0) break;
    } else {
      field += *c;
    }
  }
  return fields;
}

// What keeps the position from being one a game can reach, as the page says it; "" when
// nothing does.
std::string unplayable(const Position& pos) {
  if (pos.occupied() == 0) return "not a position to play: the board is empty";
  for (const int side : {0, 1}) {
    const int kings = std::popcount(pos.pieces(side ? BLACK_KING : WHITE_KING));
    if (kings == 1) continue;
    const std::string who = side ? "Black" : "White";
    return "not a position to play: each side needs exactly one king, and " + who +
           (kings == 0 ? " has none" : " has " + std::to_string(kings));
  }
  return "";
}

Game replay(GamePosition& pos, int variant, const char* fen, const char* moves) {
  Game g;
  pos.set_variant(variant ? Variant::KNIGHTMATE : Variant::NORMAL);
  // The core reads the side to move from the one character after the placement and takes
  // anything but b for White: the page asks for w or b there (a placement alone has White to
  // move, as in tobrik-uci), and gives the core the fields with single blanks between them.
  const std::vector<std::string> fields = fen_fields(fen);
  std::string text;
  for (const std::string& f : fields) text += (text.empty() ? "" : " ") + f;
  if (fields.empty() || !pos.set_up(text.c_str())) {
    g.error = "not a position: the FEN needs eight ranks of pieces (KQRBNP, M for the "
              "king-stepping piece of Knightmate) and digits, and no pawn on the first or last rank";
    return g;
  }
  if (fields.size() >= 2 && fields[1] != "w" && fields[1] != "b") {
    g.error = "not a position: the side to move, after the placement, must be w or b, not '" +
              fields[1].substr(0, 16) + "'";
    return g;
  }
  if (const std::string why = unplayable(pos); !why.empty()) {
    g.error = why;
    return g;
  }
  if (mover_left_king_attacked(pos)) {
    g.error = "not a position to play: the side not to move is in check";
    return g;
  }
  read_counters(fields, g.halfmove, g.fullmove);
  g.positions.push_back(position_text(pos));
  g.start_fen = g.positions.back() + ' ' + std::to_string(g.halfmove) + ' ' + std::to_string(g.fullmove);
  std::string word;
  for (const char* c = moves;; c++) {
    if (*c && *c != ' ') {
      word += *c;
      continue;
    }
    if (!word.empty()) {
      if (g.history_uci.size() >= static_cast<size_t>(GAME_MOVES_ROOM)) {
        g.error = "the game is too long: at most " + std::to_string(GAME_MOVES_ROOM) + " half-moves";
        return g;
      }
      const Move m = find_move(pos, word);
      if (m == 0) {
        g.error = "illegal move " + word + " at half-move " + std::to_string(g.history_uci.size() + 1);
        return g;
      }
      g.history_uci.push_back(move_text(pos, m));
      g.history_san.push_back(san_of(pos, m));
      const bool resets = resets_fifty_move_count(pos, m);
      if (pos.side_to_move()) g.fullmove++;
      pos.make_move(m);
      g.halfmove = resets ? 0 : g.halfmove + 1;
      g.positions.push_back(position_text(pos));
    }
    word.clear();
    if (*c == 0) break;
  }
  return g;
}

// Only the kings, or in normal chess a king and one bishop or knight against a king, or
// bishops all on squares of one colour: no sequence of moves can end in mate. In Knightmate
// only the bare kings are taken for a draw.
const char* dead_position(const Position& pos) {
  const int pieces = std::popcount(pos.occupied());
  if (pieces == 2) return "bare kings";
  if (pos.knightmate()) return nullptr;
  const uint64_t kings = pos.pieces(WHITE_KING) | pos.pieces(BLACK_KING);
  const uint64_t bishops = pos.pieces(WHITE_BISHOP) | pos.pieces(BLACK_BISHOP);
  const uint64_t knights = pos.pieces(WHITE_KNIGHT) | pos.pieces(BLACK_KNIGHT);
  const uint64_t others = pos.occupied() & ~kings;
  if (pieces == 3 && (others & (bishops | knights))) return "insufficient material";
  // Squares of one colour: file + rank even (a1 dark) or odd.
  constexpr uint64_t dark = 0xAA55AA55AA55AA55ULL;
  if (others == bishops && ((bishops & dark) == bishops || (bishops & ~dark) == bishops))
    return "insufficient material";
  return nullptr;
}

std::string moves_json(GamePosition& pos, const std::vector<Move>& moves) {
  std::string t = "[";
  for (const Move m : moves) {
    if (t.size() > 1) t += ',';
    t += "{\"uci\":" + quoted(move_text(pos, m)) + ",\"from\":" + quoted(square_name(move_from(m))) +
         ",\"to\":" + quoted(square_name(move_to(m))) + ",\"promotion\":" + quoted(promotion_text(pos, m)) +
         ",\"san\":" + quoted(san_of(pos, m)) + '}';
  }
  return t + ']';
}

std::string list_json(const std::vector<std::string>& items) {
  std::string t = "[";
  for (const std::string& s : items) {
    if (t.size() > 1) t += ',';
    t += quoted(s);
  }
  return t + ']';
}

const char* give(std::string text) {
  reply = std::move(text);
  return reply.c_str();
}

const char* error_reply(const std::string& error) {
  return give("{\"ok\":false,\"error\":" + quoted(error) + '}');
}

// The score as the page shows it: centipawns from the side to move's view, or the number of
// moves to mate (negative when the side to move is mated).
std::string score_json(int32_t score) {
  const int32_t mate = mate_moves(score);
  return "\"score\":" + std::to_string(score) + ",\"mate\":" + (mate ? std::to_string(mate) : std::string("null"));
}

// A line of play as the page shows it, in SAN and in coordinates.
struct LineText {
  std::vector<std::string> san, uci;
  void add(const Position& pos, Move m) {
    san.push_back(san_of(pos, m));
    uci.push_back(move_text(pos, m));
  }
};

// The line of a finished iteration as shown (protocol/line.h), in SAN and in coordinates.
// Leaves the position as it was.
LineText line_text(GamePosition& pos, const TranspositionTable& table, const RootLine& line, int32_t depth) {
  LineText text;
  visit_line(pos, shown_line(pos, table, line, depth), [&](const Position& at, Move m) { text.add(at, m); });
  return text;
}

// The plies from the root to the mate a score announces (the mating move, or the mated
// side's last move before it), or 0 for a score that is no mate.
int mate_plies(int32_t score) {
  const int32_t mate = mate_moves(score);
  return mate > 0 ? 2 * mate - 1 : -2 * mate;
}

// What the page has been told of the running search, and what it is searching now.
struct Progress {
  bool searching = false;  // a root move has started: the root moves are the search's
  int64_t start = 0, next = 0;
  int32_t depth = 0;
  int number = 0, of = 0;
  Move move = 0, best = 0;
} progress;

// Tells the page how far the search has come: the root move under way, the move a stop
// would play (the first of the root moves as the search keeps them), the nodes and the time.
void report_progress(int64_t now) {
  GamePosition& pos = engine->pos;
  progress.best = engine->service.main_search().move_a_stop_plays();
  progress.next = now + PROGRESS_MS;
  const std::string json =
      "{\"depth\":" + std::to_string(progress.depth) + ",\"number\":" + std::to_string(progress.number) +
      ",\"of\":" + std::to_string(progress.of) + ",\"move\":" + quoted(san_of(pos, progress.move)) +
      ",\"move_uci\":" + quoted(move_text(pos, progress.move)) + ",\"best\":" + quoted(san_of(pos, progress.best)) +
      ",\"best_uci\":" + quoted(move_text(pos, progress.best)) + ",\"nodes\":" +
      std::to_string(engine->service.main_search().nodes()) + ",\"ms\":" + std::to_string(now - progress.start) + '}';
  tobrik_report(1, json.c_str());
}

// The clock the page's search reads (every STOP_POLL_INTERVAL nodes and around each
// iteration): now_ms, returned as it is, so that the search goes as it would on that clock;
// on the way it reports the progress when its time has come.
int64_t page_clock() {
  const int64_t now = now_ms();
  if (progress.searching && now >= progress.next) report_progress(now);
  return now;
}

// Hands each finished iteration and the start of each root move's search to the page, and
// stops the search once an iteration has proven a mate as deep as it goes.
class Reporter : public EngineObserver {
 public:
  void iteration_done(const Iteration& r) override {
    // Iterations that end before the search's next look at the clock after a proven mate
    // find the same mate: they are not shown.
    if (mate_stop) return;
    depth = r.depth;
    const RootLine only_move{r.score, 1, {r.best_move}};
    const LineText line = line_text(engine->pos, engine->service.table(), r.line_count > 0 ? r.lines[0] : only_move, r.depth);
    const int64_t ms = r.elapsed > 0 ? r.elapsed : 0;
    const uint64_t nps = ms > 0 ? r.nodes * 1000 / static_cast<uint64_t>(ms) : 0;
    const std::string json = "{\"depth\":" + std::to_string(r.depth) + ',' + score_json(r.score) +
                             ",\"ms\":" + std::to_string(ms) + ",\"nodes\":" + std::to_string(r.nodes) +
                             ",\"nps\":" + std::to_string(nps) + ",\"pv\":" + list_json(line.san) +
                             ",\"pv_uci\":" + list_json(line.uci) + '}';
    tobrik_report(0, json.c_str());
    const int plies = mate_plies(r.score);
    if (plies > 0 && plies <= r.depth && !r.out_of_time) {
      // Deeper iterations can find neither a shorter mate nor a longer defence. The next one
      // stops at its first look at the clock and the move of this one is played.
      mate_stop = true;
      engine->service.stop();
    }
  }
  void root_move_started(int32_t d, Move m, int number) override {
    progress.depth = d;
    progress.number = number;
    progress.move = m;
    progress.searching = true;
    // A new best move is told at once (a stop now would play it), and so is the first.
    if (engine->service.main_search().move_a_stop_plays() != progress.best) report_progress(now_ms());
  }
  void search_ended(const Searcher&, Move m) override { played = m; }
  void answer_due() override {}
  int32_t depth = 0;
  bool mate_stop = false;
  Move played = 0;
};

}  // namespace

const char* tobrik_version() {
  return give(std::string("{\"name\":") + quoted(NAME_AND_VERSION) + ",\"author\":" + quoted(AUTHOR) + '}');
}

const char* tobrik_game(int variant, const char* fen, const char* moves) {
  GamePosition& pos = position();
  const Game g = replay(pos, variant, fen, moves);
  if (!g.error.empty()) return error_reply(g.error);
  const std::vector<Move> legal = legal_moves(pos);
  const bool check = in_check(pos);
  std::string result = "*", reason;
  if (legal.empty()) {
    result = !check ? "1/2-1/2" : pos.side_to_move() ? "1-0" : "0-1";
    reason = check ? "checkmate" : "stalemate";
  } else if (g.halfmove >= 100) {
    result = "1/2-1/2";
    reason = "fifty-move rule";
  } else if (const char* dead = dead_position(pos)) {
    result = "1/2-1/2";
    reason = dead;
  } else {
    int seen = 0;
    for (const std::string& p : g.positions) seen += p == g.positions.back();
    if (seen >= 3) {
      result = "1/2-1/2";
      reason = "threefold repetition";
    }
  }
  const std::string counters = ' ' + std::to_string(g.halfmove) + ' ' + std::to_string(g.fullmove);
  return give(std::string("{\"ok\":true,\"variant\":") + (pos.knightmate() ? "\"knightmate\"" : "\"chess\"") +
              ",\"start\":" + quoted(g.start_fen) + ",\"fen\":" + quoted(g.positions.back() + counters) +
              ",\"board\":" + quoted(board_text(pos)) + ",\"turn\":" + (pos.side_to_move() ? "\"b\"" : "\"w\"") +
              ",\"check\":" + (check ? "true" : "false") + ",\"halfmove\":" + std::to_string(g.halfmove) +
              ",\"fullmove\":" + std::to_string(g.fullmove) + ",\"result\":" + quoted(result) +
              ",\"reason\":" + quoted(reason) + ",\"moves\":" + moves_json(pos, legal) +
              ",\"history\":" + list_json(g.history_san) + ",\"history_uci\":" + list_json(g.history_uci) + '}');
}

const char* tobrik_search(int variant, const char* fen, const char* moves, int movetime_ms, int depth,
                          int seed) {
  GamePosition& pos = position();
  const Game g = replay(pos, variant, fen, moves);
  if (!g.error.empty()) return error_reply(g.error);
  if (legal_moves(pos).empty()) return error_reply("the side to move has no legal move");
  // The modern search (as tobrik-uci's by default), on the engine's table.
  engine->service.set_kind(SearchKind::MODERN);
  engine->service.set_clock(page_clock);
  engine->service.table().clear();
  EngineGo request;
  SearchLimits& limits = request.limits;
  if (depth > 0) {
    limits.depth = depth < MAX_SEARCH_DEPTH ? depth : MAX_SEARCH_DEPTH;
    if (movetime_ms > 0) limits.time_limit = movetime_ms;
  } else {
    // No iteration starts after half the time, and none runs past it all.
    const int ms = movetime_ms > 10 ? movetime_ms : 10;
    limits.depth = MAX_SEARCH_DEPTH;
    limits.max_time = ms / 2;
    limits.time_limit = ms;
  }
  limits.stop_plays_current_best = true;
  request.report.collect_lines = true;
  request.game.noise_seed = static_cast<uint32_t>(seed);
  Reporter reporter;
  const int64_t start = now_ms();
  progress = Progress{};
  progress.start = start;
  progress.next = start + PROGRESS_MS;
  progress.of = static_cast<int>(legal_moves(pos).size());
  engine->service.go(pos, request, &reporter);  // on this thread: it returns with the move
  progress.searching = false;
  const Move m = reporter.played;
  const int64_t ms = now_ms() - start;
  if (m == 0) return error_reply("the search found no move");
  return give("{\"ok\":true,\"best\":" + quoted(move_text(pos, m)) + ",\"san\":" + quoted(san_of(pos, m)) + ',' +
              score_json(engine->service.main_search().last_score()) + ",\"nodes\":" +
              std::to_string(engine->service.main_search().nodes()) +
              ",\"ms\":" + std::to_string(ms) + ",\"depth\":" + std::to_string(reporter.depth) +
              ",\"mate_stop\":" + (reporter.mate_stop ? "true" : "false") + '}');
}

// ---- Play at a level and on a clock -----------------------------------------------------
// tobrik_play(variant, fen, moves, elo, movetime_ms, depth, clock_ms, increment_ms, seed)
//   the engine's move at a level by rating (elo as tobrik-uci's UCI_Elo, from 800; 0, or
//   the top rating or more, for full strength), by the modern search with the levels'
//   machinery of search/modern/level.h, as tobrik-uci plays with UCI_LimitStrength. Its time:
//   with clock_ms 0 or more, the side to move's clock and increment, planned as tobrik-uci
//   plans "go wtime ... winc ..." (search/time_manager.h); otherwise movetime_ms and depth as
//   tobrik_search takes them. The reply is tobrik_search's, with elo (the level played, 0
//   for full strength); iterations and progress are reported as there (progress: best and
//   best_uci are the last finished iteration's best move, at a level its choice). At a level
//   an iteration's report also gives choice and choice_uci: the move the level's choice takes
//   among that iteration's lines, which the reply plays when the search ends after it (and
//   the page plays on Move now).
TOBRIK_EXPORT const char* tobrik_play(int variant, const char* fen, const char* moves, int elo, int movetime_ms,
                                      int depth, int clock_ms, int increment_ms, int seed);

namespace {

// Whether a rating plays below full strength.
bool below_full_strength(int elo) { return elo > 0 && elo < modern::MAX_LEVEL_ELO; }

// The limits of a move of tobrik_play: the clock's plan, or the time per move and depth.
SearchLimits play_limits(int movetime_ms, int depth, int clock_ms, int increment_ms) {
  SearchLimits limits;
  limits.depth = MAX_SEARCH_DEPTH;
  if (clock_ms >= 0) {
    ClockReading clock;
    clock.time_left = clock_ms;
    clock.increment = increment_ms > 0 ? increment_ms : 0;
    clock.overhead = DEFAULT_MOVE_OVERHEAD_MS;  // the worker's messages, the board's drawing
    const TimePlan plan = uci_time_plan(clock);
    limits.max_time = plan.soft_ms;
    limits.time_limit = plan.hard_ms;
  } else if (depth > 0) {
    limits.depth = depth < MAX_SEARCH_DEPTH ? depth : MAX_SEARCH_DEPTH;
    if (movetime_ms > 0) limits.time_limit = movetime_ms;
  } else {
    const int ms = movetime_ms > 10 ? movetime_ms : 10;
    limits.max_time = ms / 2;
    limits.time_limit = ms;
  }
  return limits;
}

// Reports the iterations and progress of tobrik_play's search as the page's Reporter does,
// and keeps the last finished iteration's best lines for the level's choice.
class PlayReporter : public EngineObserver {
 public:
  PlayReporter(GamePosition& pos, int64_t start, int of) : pos_(pos), start_(start), next_(start + PROGRESS_MS), of_(of) {}
  // At a level: its parameters and its draw, for the choice each iteration reports.
  void choose_at(const modern::LevelParameters& level, uint32_t draw) {
    level_ = level;
    draw_ = draw;
    at_level_ = true;
  }
  // The move the level's choice takes among the lines kept, or 0 when there is no choice.
  Move level_move() const {
    if (!at_level_ || kept_count < 2) return 0;
    const int chosen = modern::level_choice(kept, kept_count, level_, draw_);
    return chosen > 0 && chosen < kept_count ? kept[chosen].moves[0] : kept[0].moves[0];
  }
  void iteration_done(const Iteration& r) override {
    depth = r.depth;
    kept_count = std::min(r.line_count, modern::MAX_LEVEL_LINES);
    for (int k = 0; k < kept_count; k++) kept[k] = r.lines[k];
    const Move choice = level_move();
    const RootLine only_move{r.score, 1, {r.best_move}};
    const LineText line = line_text(pos_, engine->service.table(), r.line_count > 0 ? r.lines[0] : only_move, r.depth);
    const int64_t ms = r.elapsed > 0 ? r.elapsed : 0;
    const uint64_t nps = ms > 0 ? r.nodes * 1000 / static_cast<uint64_t>(ms) : 0;
    const std::string json = "{\"depth\":" + std::to_string(r.depth) + ',' + score_json(r.score) +
                             ",\"ms\":" + std::to_string(ms) + ",\"nodes\":" + std::to_string(r.nodes) +
                             ",\"nps\":" + std::to_string(nps) + ",\"pv\":" + list_json(line.san) +
                             ",\"pv_uci\":" + list_json(line.uci) +
                             (choice ? ",\"choice\":" + quoted(san_of(pos_, choice)) +
                                           ",\"choice_uci\":" + quoted(move_text(pos_, choice))
                                     : std::string()) +
                             '}';
    tobrik_report(0, json.c_str());
    best_ = choice ? choice : r.best_move;
  }
  void root_move_started(int32_t d, Move m, int number) override {
    const int64_t now = now_ms();
    if (best_ == 0 || now < next_) return;
    next_ = now + PROGRESS_MS;
    const std::string json =
        "{\"depth\":" + std::to_string(d) + ",\"number\":" + std::to_string(number) + ",\"of\":" + std::to_string(of_) +
        ",\"move\":" + quoted(san_of(pos_, m)) + ",\"move_uci\":" + quoted(move_text(pos_, m)) +
        ",\"best\":" + quoted(san_of(pos_, best_)) + ",\"best_uci\":" + quoted(move_text(pos_, best_)) +
        ",\"nodes\":" + std::to_string(engine->service.main_search().nodes()) + ",\"ms\":" +
        std::to_string(now - start_) + '}';
    tobrik_report(1, json.c_str());
  }
  void search_ended(const Searcher&, Move m) override { played = m; }
  void answer_due() override {}
  int32_t depth = 0;
  Move played = 0;
  RootLine kept[modern::MAX_LEVEL_LINES];
  int kept_count = 0;

 private:
  GamePosition& pos_;
  int64_t start_, next_;
  int of_;
  Move best_ = 0;
  modern::LevelParameters level_{};
  uint32_t draw_ = 0;
  bool at_level_ = false;
};

// The level's draw among its lines: the same game seed and position give the same choice.
uint32_t level_draw(int seed, int ply) {
  Random random(static_cast<int32_t>((static_cast<uint32_t>(seed) ^ (static_cast<uint32_t>(ply) * 2654435761u)) &
                                     0x7fffffff) | 1);
  random.next();
  return static_cast<uint32_t>(random.next());
}

}  // namespace

const char* tobrik_play(int variant, const char* fen, const char* moves, int elo, int movetime_ms, int depth,
                        int clock_ms, int increment_ms, int seed) {
  GamePosition& pos = position();
  const Game g = replay(pos, variant, fen, moves);
  if (!g.error.empty()) return error_reply(g.error);
  const std::vector<Move> legal = legal_moves(pos);
  if (legal.empty()) return error_reply("the side to move has no legal move");
  // The modern search, on the engine's table.
  engine->service.set_kind(SearchKind::MODERN);
  engine->service.set_clock(now_ms);
  engine->service.table().clear();
  EngineGo request;
  SearchLimits& limits = request.limits;
  limits = play_limits(movetime_ms, depth, clock_ms, increment_ms);
  const bool at_level = below_full_strength(elo);
  const modern::LevelParameters level = modern::level_parameters(at_level ? elo : modern::MAX_LEVEL_ELO);
  if (at_level) {
    request.report.multi_pv = std::clamp(level.lines, 1, modern::MAX_LEVEL_LINES);
    if (level.nodes != 0) limits.node_limit = level.nodes;
  }
  limits.stop_plays_current_best = true;
  request.report.collect_lines = true;
  request.game.noise_seed = static_cast<uint32_t>(seed);
  request.game.root_reversible_plies = g.halfmove;
  const int64_t start = now_ms();
  PlayReporter reporter(pos, start, static_cast<int>(legal.size()));
  if (at_level) reporter.choose_at(level, level_draw(seed, pos.ply()));
  engine->service.go(pos, request, &reporter);  // on this thread: it returns with the move
  Move m = reporter.played;
  if (m == 0) return error_reply("the search found no move");
  int32_t score = engine->service.main_search().last_score();
  if (at_level && reporter.kept_count > 1) {
    const int chosen = modern::level_choice(reporter.kept, reporter.kept_count, level, level_draw(seed, pos.ply()));
    if (chosen > 0 && chosen < reporter.kept_count) {
      m = reporter.kept[chosen].moves[0];
      score = reporter.kept[chosen].score;
    }
  }
  const int64_t ms = now_ms() - start;
  return give("{\"ok\":true,\"best\":" + quoted(move_text(pos, m)) + ",\"san\":" + quoted(san_of(pos, m)) + ',' +
              score_json(score) + ",\"nodes\":" + std::to_string(engine->service.main_search().nodes()) + ",\"ms\":" +
              std::to_string(ms) + ",\"depth\":" + std::to_string(reporter.depth) +
              ",\"mate_stop\":false,\"elo\":" + std::to_string(at_level ? elo : 0) + '}');
}
// ---- end of play at a level and on a clock ----------------------------------------------

// ---- Analysis ---------------------------------------------------------------------------
// tobrik_analyse(variant, fen, moves, lines, seed)
//   analyses the position without playing: the modern search (tobrik_play's) with its best
//   `lines` root moves (1 to MAX_ANALYSIS_LINES), depth after depth as far as the search goes,
//   with no time limit: the page ends it by dropping its worker. Each finished iteration is
//   reported (tobrik_report, kind 2) as {depth, nodes, ms, lines: [{score, mate, pv, pv_uci}]},
//   the best line first, scores from the side to move's view. The reply, once the search
//   has gone as deep as it can: {ok, depth}.
TOBRIK_EXPORT const char* tobrik_analyse(int variant, const char* fen, const char* moves, int lines, int seed);

namespace {

// The most lines an analysis shows.
constexpr int MAX_ANALYSIS_LINES = 5;

// Reports every finished iteration of an analysis with all its lines.
class AnalysisReporter : public EngineObserver {
 public:
  explicit AnalysisReporter(GamePosition& pos) : pos_(pos) {}
  void iteration_done(const Iteration& r) override {
    depth = r.depth;
    const RootLine only_move{r.score, 1, {r.best_move}};
    const int count = r.line_count > 0 ? r.line_count : 1;
    std::string lines = "[";
    for (int k = 0; k < count; k++) {
      const RootLine& root = r.line_count > 0 ? r.lines[k] : only_move;
      const LineText line = line_text(pos_, engine->service.table(), root, r.depth);
      if (k) lines += ',';
      lines += '{' + score_json(root.score) + ",\"pv\":" + list_json(line.san) + ",\"pv_uci\":" + list_json(line.uci) + '}';
    }
    const std::string json = "{\"depth\":" + std::to_string(r.depth) + ",\"nodes\":" + std::to_string(r.nodes) +
                             ",\"ms\":" + std::to_string(r.elapsed > 0 ? r.elapsed : 0) + ",\"lines\":" + lines + "]}";
    tobrik_report(2, json.c_str());
  }
  void answer_due() override {}
  int32_t depth = 0;

 private:
  GamePosition& pos_;
};

}  // namespace

const char* tobrik_analyse(int variant, const char* fen, const char* moves, int lines, int seed) {
  GamePosition& pos = position();
  const Game g = replay(pos, variant, fen, moves);
  if (!g.error.empty()) return error_reply(g.error);
  if (legal_moves(pos).empty()) return error_reply("the side to move has no legal move");
  // The modern search, on the engine's table, as tobrik_play runs it.
  engine->service.set_kind(SearchKind::MODERN);
  engine->service.set_clock(now_ms);
  engine->service.table().clear();
  EngineGo request;
  request.limits.depth = MAX_SEARCH_DEPTH;
  request.limits.single_reply_at_once = false;  // analysis goes deeper on a forced move too
  request.report.multi_pv = std::clamp(lines, 1, MAX_ANALYSIS_LINES);
  request.report.collect_lines = true;
  request.game.noise_seed = static_cast<uint32_t>(seed);
  request.game.root_reversible_plies = g.halfmove;
  AnalysisReporter reporter(pos);
  engine->service.go(pos, request, &reporter);  // on this thread: it returns at the deepest depth
  return give("{\"ok\":true,\"depth\":" + std::to_string(reporter.depth) + '}');
}
// ---- end of analysis --------------------------------------------------------------------
