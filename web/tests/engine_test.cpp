// The page's entry points into the engine, through the same calls and JSON text the worker
// uses: the game's state, its moves in SAN, the FEN, the end of a game, and the search.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "position/position.h"
#include "search/modern/modern_search.h"
#include "tools/bench_positions.h"

extern "C" const char* tobrik_game(int variant, const char* fen, const char* moves);
extern "C" const char* tobrik_search(int variant, const char* fen, const char* moves, int movetime_ms,
                                     int depth, int seed);
extern "C" const char* tobrik_version();
extern "C" const char* tobrik_play(int variant, const char* fen, const char* moves, int elo, int movetime_ms, int depth,
                                   int clock_ms, int increment_ms, int seed);
extern void (*tobrik_iteration_listener)(const char* json);
extern void (*tobrik_progress_listener)(const char* json);
extern void (*tobrik_analysis_listener)(const char* json);
extern int64_t (*tobrik_test_clock)();

namespace {

constexpr const char* START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// The value of a field of the reply's top level, as its JSON text ("0-1" with its quotes,
// true, 20). Enough for the flat replies here: the field names asked for are unique.
std::string field(const std::string& json, const std::string& name) {
  const std::string key = "\"" + name + "\":";
  const size_t at = json.find(key);
  if (at == std::string::npos) return "<no " + name + ">";
  size_t end = at + key.size();
  if (json[end] == '"') {
    end = json.find('"', end + 1) + 1;
  } else if (json[end] == '[') {
    int level = 0;
    for (; end < json.size(); end++) {
      if (json[end] == '[') level++;
      if (json[end] == ']' && --level == 0) break;
    }
    end++;
  } else {
    end = json.find_first_of(",}", end);
  }
  return json.substr(at + key.size(), end - at - key.size());
}

int count_of(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
  return n;
}

std::string game(const char* fen, const char* moves, int variant = 0) { return tobrik_game(variant, fen, moves); }

TEST(WebGame, StartPositionInBothVariants) {
  const std::string chess = game(START, "");
  EXPECT_EQ(field(chess, "fen"), std::string("\"") + START + "\"");
  EXPECT_EQ(count_of(field(chess, "moves"), "\"uci\""), 20);
  EXPECT_EQ(field(chess, "result"), "\"*\"");
  // Knightmate: the king jumps (Kd3, Kf3), the king-stepping piece is written M.
  const std::string km = game(START, "", 1);
  EXPECT_EQ(field(km, "fen"), "\"rmbqkbmr/pppppppp/8/8/8/8/PPPPPPPP/RMBQKBMR w KQkq - 0 1\"");
  EXPECT_EQ(field(km, "board"), "\"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR\"");
  EXPECT_EQ(count_of(field(km, "moves"), "\"uci\""), 18);
  EXPECT_NE(field(km, "moves").find("\"san\":\"Kf3\""), std::string::npos);
  EXPECT_EQ(field(game(START, "c2c4 e7e5 b1c2", 1), "history"), "[\"c4\",\"e5\",\"Mc2\"]");
}

TEST(WebGame, MovesInSanAndTheFenAfterThem) {
  const std::string g = game(START, "e2e4 c7c5 g1f3 d7d6 f1b5 b8c6 e1g1 c8d7 e4e5 d6d5");
  EXPECT_EQ(field(g, "history"), "[\"e4\",\"c5\",\"Nf3\",\"d6\",\"Bb5+\",\"Nc6\",\"O-O\",\"Bd7\",\"e5\",\"d5\"]");
  EXPECT_EQ(field(g, "fen"), "\"r2qkbnr/pp1bpppp/2n5/1BppP3/8/5N2/PPPP1PPP/RNBQ1RK1 w kq - 0 6\"");
  // The en-passant square is written when the capture can be made, and only then.
  EXPECT_EQ(field(game(START, "e2e4 a7a6 e4e5 d7d5"), "fen"),
            "\"rnbqkbnr/1pp1pppp/p7/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 3\"");
  EXPECT_EQ(field(game(START, "e2e4"), "fen"), "\"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1\"");
  // The pawn beside it is pinned to its king: no en passant, no square.
  EXPECT_EQ(field(game("8/8/8/8/1k1p3R/8/4P3/4K3 w - - 3 40", "e2e4"), "fen"),
            "\"8/8/8/8/1k1pP2R/8/8/4K3 b - - 0 40\"");
  // The counters of the FEN are carried on: a quiet move adds one, a pawn move clears.
  EXPECT_EQ(field(game("4k3/8/8/8/8/8/4P3/4K2R w K - 12 30", "h1h2"), "fen"), "\"4k3/8/8/8/8/8/4P2R/4K3 b - - 13 30\"");
}

TEST(WebGame, Promotion) {
  const std::string g = game("8/4P3/8/8/8/k7/8/4K3 w - - 0 1", "");
  const std::string moves = field(g, "moves");
  for (const char* san : {"e8=Q", "e8=R", "e8=B", "e8=N"}) EXPECT_NE(moves.find(san), std::string::npos) << san;
  EXPECT_EQ(field(game("8/4P3/8/8/8/k7/8/4K3 w - - 0 1", "e7e8n"), "history"), "[\"e8=N\"]");
  // Knightmate promotes to the king-stepping piece, written m in coordinates and M in SAN; n
  // is read as it too.
  const std::string km = game("8/4P3/8/8/8/k7/8/4K3 w - - 0 1", "", 1);
  EXPECT_NE(field(km, "moves").find("{\"uci\":\"e7e8m\",\"from\":\"e7\",\"to\":\"e8\",\"promotion\":\"m\",\"san\":\"e8=M\"}"),
            std::string::npos);
  EXPECT_EQ(field(game("8/4P3/8/8/8/k7/8/4K3 w - - 0 1", "e7e8n", 1), "fen"), "\"4M3/8/8/8/8/k7/8/4K3 b - - 0 1\"");
}

struct Ending {
  const char* name;
  int variant;
  const char* fen;
  const char* moves;
  const char* result;
  const char* reason;
};

TEST(WebGame, EndsOfTheGame) {
  const Ending endings[] = {
      {"fool's mate", 0, START, "f2f3 e7e5 g2g4 d8h4", "0-1", "checkmate"},
      {"stalemate", 0, "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", "", "1/2-1/2", "stalemate"},
      {"knightmate mate", 1, "k7/8/3Q4/8/8/8/8/R3K3 b - - 0 1", "", "1-0", "checkmate"},
      {"bare kings after a capture", 0, "4k3/8/8/8/8/8/4q3/4K3 w - - 0 1", "e1e2", "1/2-1/2", "bare kings"},
      {"knightmate bare kings", 1, "4k3/8/8/8/8/8/2q5/4K3 w - - 0 1", "e1c2", "1/2-1/2", "bare kings"},
      {"king and bishop", 0, "4k3/8/8/8/8/8/8/3BK3 b - - 0 1", "", "1/2-1/2", "insufficient material"},
      {"king and knight", 0, "4k3/8/8/8/8/8/8/3NK3 b - - 0 1", "", "1/2-1/2", "insufficient material"},
      {"bishops on one colour", 0, "4k3/8/2b5/8/8/8/8/3BK3 b - - 0 1", "", "1/2-1/2", "insufficient material"},
      // Knightmate's king and king-stepping piece, or two bishops of other colours, can mate.
      {"knightmate king and mann", 1, "4k3/8/8/8/8/8/8/3MK3 b - - 0 1", "", "*", ""},
      {"bishops on both colours", 0, "4k3/8/3b4/8/8/8/8/3BK3 b - - 0 1", "", "*", ""},
      {"fifty moves", 0, "4k3/8/8/8/8/8/4P3/R3K3 w - - 99 70", "a1a2", "1/2-1/2", "fifty-move rule"},
      {"fifty moves, but a pawn moved", 0, "4k3/8/8/8/8/8/4P3/R3K3 w - - 99 70", "e2e4", "*", ""},
      {"mate on the hundredth half-move", 0, "6k1/5ppp/8/8/8/8/8/R5K1 w - - 99 70", "a1a8", "1-0", "checkmate"},
      {"the start position a third time", 0, START, "g1f3 g8f6 f3g1 f6g8 g1f3 g8f6 f3g1 f6g8", "1/2-1/2",
       "threefold repetition"},
      {"a second time only", 0, START, "g1f3 g8f6 f3g1 f6g8 g1f3 g8f6 f3g1", "*", ""},
      // The kings' squares repeat but the castling rights are lost on the way: twice only.
      {"repetition without the rights", 0, "r3k3/8/8/8/8/8/8/4K2R w Kq - 0 1",
       "h1h2 a8a7 h2h1 a7a8 h1h2 a8a7 h2h1 a7a8", "*", ""},
  };
  for (const Ending& e : endings) {
    const std::string g = game(e.fen, e.moves, e.variant);
    EXPECT_EQ(field(g, "ok"), "true") << e.name << ": " << g;
    EXPECT_EQ(field(g, "result"), std::string("\"") + e.result + "\"") << e.name;
    EXPECT_EQ(field(g, "reason"), std::string("\"") + e.reason + "\"") << e.name;
  }
  EXPECT_EQ(field(game(START, "f2f3 e7e5 g2g4 d8h4"), "history"), "[\"f3\",\"e5\",\"g4\",\"Qh4#\"]");
}

TEST(WebGame, RefusedGames) {
  const struct {
    const char* fen;
    const char* moves;
    const char* error;
  } refused[] = {
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBN w KQkq -", "", "not a position"},
      {"4k3/8/8/8/8/8/8/8 w - -", "", "exactly one king"},
      {"4k3/8/8/8/8/8/8/2K1K3 w - -", "", "exactly one king, and White has 2"},
      {"8/8/8/8/8/8/8/4K3 w - -", "", "exactly one king, and Black has none"},
      {"8/8/8/8/8/8/8/8 w - -", "", "the board is empty"},
      {"4k3/8/8/8/8/8/8/4K3 x - - 0 1", "", "the side to move, after the placement, must be w or b, not 'x'"},
      {"4k3/8/8/8/8/8/8/4K3 W - - 0 1", "", "must be w or b, not 'W'"},
      {"4k3/4R3/8/8/8/8/8/4K3 w - -", "", "side not to move is in check"},
      {START, "e2e4 e7e5 e4e5", "illegal move e4e5 at half-move 3"},
      {START, "e2e5", "illegal move e2e5 at half-move 1"},
      {START, "e1g1", "illegal move e1g1"},
  };
  for (const auto& r : refused) {
    for (const int variant : {0, 1}) {
      const std::string g = game(r.fen, r.moves, variant);
      EXPECT_EQ(field(g, "ok"), "false") << r.fen << " " << r.moves;
      EXPECT_NE(g.find(r.error), std::string::npos) << g;
    }
  }
  // The core reads the side from the character after the placement: blanks around the fields
  // are the page's to take out, so that the side it checked is the side the game has.
  EXPECT_EQ(field(game("  4k3/8/8/8/8/8/8/4K3   b  -  -  3  9 ", ""), "fen"), "\"4k3/8/8/8/8/8/8/4K3 b - - 3 9\"");
  // A placement alone has White to move, as in tobrik-uci.
  EXPECT_EQ(field(game("4k3/8/8/8/8/8/8/4K3", ""), "fen"), "\"4k3/8/8/8/8/8/8/4K3 w - - 0 1\"");
}

std::vector<std::string> iterations;

TEST(WebSearch, FindsTheMateAndReportsEachIteration) {
  iterations.clear();
  tobrik_iteration_listener = [](const char* json) { iterations.push_back(json); };
  const std::string s = tobrik_search(0, "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", "", 0, 3, 1);
  tobrik_iteration_listener = nullptr;
  EXPECT_EQ(field(s, "best"), "\"a1a8\"");
  EXPECT_EQ(field(s, "san"), "\"Ra8#\"");
  EXPECT_EQ(field(s, "mate"), "1");
  // Depth 1 proves the mate in one (the reply is searched for evasions): the search plays it
  // without a second iteration.
  ASSERT_EQ(iterations.size(), 1u);
  EXPECT_EQ(field(iterations[0], "depth"), "1");
  EXPECT_EQ(field(iterations[0], "mate"), "1");
  EXPECT_EQ(field(iterations[0], "pv"), "[\"Ra8#\"]");
  EXPECT_EQ(field(s, "depth"), "1");
  EXPECT_EQ(field(s, "mate_stop"), "true");
}

TEST(WebSearch, TheLineIsPlayableFromThePosition) {
  // In the middle of a Knightmate game: the reported line, replayed move by move after the
  // game's moves, must be legal all the way.
  iterations.clear();
  tobrik_iteration_listener = [](const char* json) { iterations.push_back(json); };
  const char* moves = "e2e4 e7e5 e1f3 e8f6";
  const std::string s = tobrik_search(1, START, moves, 300, 0, 7);
  tobrik_iteration_listener = nullptr;
  ASSERT_EQ(field(s, "ok"), "true") << s;
  ASSERT_FALSE(iterations.empty());
  const std::string last = iterations.back();
  std::string line = moves;
  const std::string pv = field(last, "pv_uci");
  for (size_t at = pv.find('"'); at != std::string::npos; at = pv.find('"', pv.find('"', at + 1) + 1)) {
    line += ' ';
    line += pv.substr(at + 1, pv.find('"', at + 1) - at - 1);
    EXPECT_EQ(field(game(START, line.c_str(), 1), "ok"), "true") << line;
  }
  // The search leaves nothing behind: the game reads as before.
  EXPECT_EQ(field(game(START, moves, 1), "fen"), "\"rmbq1bmr/pppp1ppp/5k2/4p3/4P3/5K2/PPPP1PPP/RMBQ1BMR w - - 2 3\"");
}

// A clock for the search that goes on by a few milliseconds at every reading, so that what
// depends on time happens at the same nodes in every run.
int64_t fake_now = 0;
int64_t fake_clock() { return fake_now += 10; }

struct FakeClock {
  FakeClock() {
    fake_now = 1000000;
    tobrik_test_clock = fake_clock;
  }
  ~FakeClock() { tobrik_test_clock = nullptr; }
};

std::vector<std::string> progress;

int64_t number_of(const std::string& json, const char* name) { return std::stoll(field(json, name)); }

// A JSON string's text without its quotes.
std::string unquoted(const std::string& text) {
  return text.size() >= 2 ? std::string(text.begin() + 1, text.end() - 1) : text;
}

TEST(WebSearch, ReportsItsProgressInsideTheIterations) {
  FakeClock clock;
  progress.clear();
  iterations.clear();
  tobrik_progress_listener = [](const char* json) { progress.push_back(json); };
  tobrik_iteration_listener = [](const char* json) { iterations.push_back(json); };
  // Deep enough for a few hundred readings of the clock.
  constexpr int depth = 16;
  const std::string s = tobrik_search(0, START, "e2e4 e7e5", 0, depth, 3);
  tobrik_progress_listener = nullptr;
  tobrik_iteration_listener = nullptr;
  ASSERT_EQ(field(s, "ok"), "true") << s;
  const int64_t total = number_of(s, "ms");
  ASSERT_GT(total, 2000) << "the fake clock gives the search a few seconds";
  ASSERT_FALSE(progress.empty());
  int64_t last_ms = 0;
  uint64_t last_nodes = 0;
  for (const std::string& p : progress) {
    // At most 200 ms of the search's clock pass between two reports (and a reading or two).
    EXPECT_LE(number_of(p, "ms") - last_ms, 200 + 20) << p;
    EXPECT_GE(number_of(p, "nodes"), static_cast<int64_t>(last_nodes)) << p;
    last_ms = number_of(p, "ms");
    last_nodes = static_cast<uint64_t>(number_of(p, "nodes"));
    EXPECT_GE(number_of(p, "depth"), 1);
    EXPECT_LE(number_of(p, "depth"), depth);
    EXPECT_GE(number_of(p, "number"), 1);
    EXPECT_LE(number_of(p, "number"), number_of(p, "of"));
    EXPECT_EQ(number_of(p, "of"), 29) << "the legal moves after 1. e4 e5";
    // The best so far is a move of the position.
    EXPECT_EQ(field(game(START, ("e2e4 e7e5 " + unquoted(field(p, "best_uci"))).c_str()), "ok"), "true") << p;
  }
  EXPECT_LE(total - last_ms, 200 + 20 * 3);
  // The best move a stop would play: the search's own best once its iteration is done.
  EXPECT_EQ(field(progress.back(), "best_uci"), field(s, "best"));
}

TEST(WebSearch, ADepthSearchStopsAtItsTimeCap) {
  FakeClock clock;
  iterations.clear();
  tobrik_iteration_listener = [](const char* json) { iterations.push_back(json); };
  const std::string s = tobrik_search(0, START, "d2d4 g8f6 c2c4", 1500, 20, 5);
  tobrik_iteration_listener = nullptr;
  ASSERT_EQ(field(s, "ok"), "true") << s;
  EXPECT_LT(number_of(s, "depth"), 20);
  EXPECT_GE(number_of(s, "ms"), 1500);
  EXPECT_LE(number_of(s, "ms"), 1500 + 10 * 4);
  EXPECT_EQ(field(game(START, ("d2d4 g8f6 c2c4 " + unquoted(field(s, "best"))).c_str()), "ok"), "true");
}

TEST(WebSearch, AProvenMateIsPlayedWithoutWaitingOutTheTime) {
  // Ten seconds by the clock, but the mate in two is proven at depth 3 (chess) and the mate
  // in one at depth 2 (Knightmate: the rook mates the jumping king on the a-file).
  FakeClock clock;
  const struct {
    int variant;
    const char* fen;
    const char* mate;
  } cases[] = {{0, "k7/8/2K5/8/8/8/8/7R w - - 0 1", "2"}, {1, "k7/8/3Q4/8/8/8/8/1R2K3 w - - 0 1", "1"}};
  for (const auto& c : cases) {
    const std::string s = tobrik_search(c.variant, c.fen, "", 10000, 0, 1);
    EXPECT_EQ(field(s, "mate"), c.mate) << s;
    EXPECT_EQ(field(s, "mate_stop"), "true") << s;
    EXPECT_LT(number_of(s, "ms"), 1000) << s;
  }
}

TEST(WebSearch, LinesGoAsDeepAsTheSearch) {
  // Each finished iteration's line: the search's own, then the table's, every move legal; the
  // last one's (these games do not end and repeat no position in it) as long as the depth, or
  // a ply short (the search takes a ply off a node of the line that the table knows nothing
  // of, and the table then knows nothing below the line's end either).
  const char* games[][2] = {{"", "0"}, {"e2e4 c7c5 g1f3 d7d6 d2d4 c5d4 f3d4 g8f6", "0"}, {"d2d4 d7d5", "1"}};
  for (const auto& g : games) {
    iterations.clear();
    tobrik_iteration_listener = [](const char* json) { iterations.push_back(json); };
    const int variant = g[1][0] - '0';
    const std::string s = tobrik_search(variant, START, g[0], 0, 6, 9);
    tobrik_iteration_listener = nullptr;
    ASSERT_EQ(field(s, "ok"), "true") << s;
    for (const std::string& it : iterations) {
      const std::string pv = field(it, "pv_uci");
      std::string line = g[0];
      int length = 0;
      for (size_t at = pv.find('"'); at != std::string::npos; at = pv.find('"', pv.find('"', at + 1) + 1)) {
        if (!line.empty()) line += ' ';
        line += pv.substr(at + 1, pv.find('"', at + 1) - at - 1);
        length++;
        EXPECT_EQ(field(game(START, line.c_str(), variant), "ok"), "true") << line;
      }
      if (&it == &iterations.back()) {
        EXPECT_GE(length, 5) << g[0] << ": " << it;
      }
    }
  }
}

// The page searches as tobrik-bench --modern does, node for node over the bench positions
// (the browser test holds the page in the browser to that program's count).
TEST(WebSearch, SearchesAsTheModernBench) {
  using namespace tobrik;
  constexpr int depth = 6;
  auto table = std::make_unique<TranspositionTable>();
  auto search = std::make_unique<modern::ModernSearch>(*table);
  SearchRequest request;
  request.limits.depth = depth;
  request.limits.max_time = 2147483647;
  request.game.noise_seed = BENCH_SEED;
  for (const BenchPosition& p : bench_positions) {
    GamePosition pos;
    pos.set_variant(p.knightmate ? Variant::KNIGHTMATE : Variant::NORMAL);
    pos.set_up(p.fen);
    table->clear();
    search->clear_history();
    search->run(pos, request, nullptr);
    const std::string s = tobrik_search(p.knightmate ? 1 : 0, p.fen, "", 0, depth, static_cast<int>(BENCH_SEED));
    EXPECT_EQ(field(s, "nodes"), std::to_string(search->nodes())) << p.name << ": " << s;
  }
}

TEST(WebSearch, RefusesAFinishedGame) {
  EXPECT_EQ(field(tobrik_search(0, START, "f2f3 e7e5 g2g4 d8h4", 0, 2, 1), "ok"), "false");
  EXPECT_NE(std::string(tobrik_version()).find("\"name\":\"Tobrik "), std::string::npos);
}

}  // namespace

// Play at a level: every level of the page, and full strength, plays a legal move in both
// variants, and names the level it played.
TEST(WebPlay, EachLevelPlaysALegalMoveInBothVariants) {
  const char* moves = "e2e4 e7e5 d2d3 d7d6 f1e2 f8e7";
  for (const int variant : {0, 1}) {
    for (const int elo : {800, 1200, 1600, 2000, 0}) {
      const std::string s = tobrik_play(variant, START, moves, elo, 1000, 0, -1, 0, 7);
      ASSERT_EQ(field(s, "ok"), "true") << s;
      EXPECT_EQ(number_of(s, "elo"), elo);
      EXPECT_EQ(field(game(START, (std::string(moves) + ' ' + unquoted(field(s, "best"))).c_str(), variant), "ok"),
                "true")
          << variant << ' ' << elo << ' ' << s;
    }
  }
  // The top rating is full strength.
  EXPECT_EQ(number_of(tobrik_play(0, START, "", 2200, 200, 0, -1, 0, 7), "elo"), 0);
}

// On a clock the move takes its time as tobrik-uci plans it for "go wtime": with 6 s left
// and no increment the target is 6 s less 30 ms over 50 moves (119 ms), no iteration starts
// after 3/10 of it and none runs past 7/4 of it (208 ms); Black's clock counts for Black.
TEST(WebPlay, TheClockGivesTheMoveItsTime) {
  FakeClock clock;
  for (const char* moves : {"", "e2e4"}) {
    const std::string s = tobrik_play(0, START, moves, 0, 0, 0, 6000, 0, 3);
    ASSERT_EQ(field(s, "ok"), "true") << s;
    EXPECT_LE(number_of(s, "ms"), 208 + 10 * 4) << s;
    EXPECT_GE(number_of(s, "ms"), 35) << s;
  }
  // A clock that is all but out answers after the first iteration.
  const std::string s = tobrik_play(0, START, "", 0, 0, 0, 20, 0, 3);
  EXPECT_EQ(number_of(s, "depth"), 1) << s;
  // An increment lengthens the move: 6 s + 2 s plans 119 + 1500 ms (capped at 6 s / 12).
  const std::string inc = tobrik_play(0, START, "", 0, 0, 0, 6000, 2000, 3);
  EXPECT_GT(number_of(inc, "ms"), 208 + 10 * 4) << inc;
}

// At a level each iteration names the level's choice among its lines (what Move now plays),
// and the move played is the last finished iteration's choice; over a few seeds the choice is
// now and then not the search's best move. Both variants, to a fixed depth: no clock in it.
TEST(WebPlay, EachIterationNamesTheLevelsChoice) {
  static std::vector<std::string> iterations;
  tobrik_iteration_listener = [](const char* json) { iterations.push_back(json); };
  int other_than_best = 0;
  for (const int variant : {0, 1}) {
    for (int seed = 1; seed <= 8; seed++) {
      iterations.clear();
      const std::string s = tobrik_play(variant, START, "e2e4 e7e5", 800, 0, 6, -1, 0, seed);
      ASSERT_EQ(field(s, "ok"), "true") << s;
      ASSERT_FALSE(iterations.empty());
      for (const std::string& it : iterations) ASSERT_NE(field(it, "choice_uci"), "<no choice_uci>") << it;
      EXPECT_EQ(field(iterations.back(), "choice_uci"), field(s, "best")) << variant << ' ' << seed << ' ' << s;
      const std::string pv = field(iterations.back(), "pv_uci");
      other_than_best += pv.compare(1, field(s, "best").size(), field(s, "best")) != 0;
    }
  }
  tobrik_iteration_listener = nullptr;
  EXPECT_GT(other_than_best, 0);
  // At full strength there is no choice to name.
  iterations.clear();
  tobrik_iteration_listener = [](const char* json) { iterations.push_back(json); };
  tobrik_play(0, START, "", 0, 0, 3, -1, 0, 1);
  tobrik_iteration_listener = nullptr;
  ASSERT_FALSE(iterations.empty());
  EXPECT_EQ(field(iterations.back(), "choice_uci"), "<no choice_uci>");
}

extern "C" const char* tobrik_analyse(int variant, const char* fen, const char* moves, int lines, int seed);

// Analysis: every finished depth reports the best lines (as many as asked for, as far as there
// are legal moves), each with its score and its line from the position, best first (a single
// legal move too, past the first depth); a game that is over or a move that is not legal is
// refused.
TEST(WebAnalyse, ReportsItsLinesDepthAfterDepth) {
  static std::vector<std::string> reports;
  tobrik_analysis_listener = [](const char* json) { reports.push_back(json); };
  // Bare kings: searched out quickly to the deepest depth; White's king has three moves.
  const std::string s = tobrik_analyse(0, "7k/8/8/8/8/8/8/K7 w - - 0 1", "", 3, 1);
  tobrik_analysis_listener = nullptr;
  ASSERT_EQ(field(s, "ok"), "true") << s;
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(number_of(s, "depth"), number_of(reports.back(), "depth"));
  for (size_t i = 0; i < reports.size(); i++) {
    const std::string& r = reports[i];
    EXPECT_EQ(number_of(r, "depth"), static_cast<int>(i) + 1) << r;
    EXPECT_EQ(count_of(r, "\"pv_uci\":[\"a1"), 3) << r;
    for (const char* first : {"a1a2", "a1b1", "a1b2"}) EXPECT_NE(r.find(std::string("[\"") + first), std::string::npos) << r;
  }
  // Two lines asked for, two given.
  reports.clear();
  tobrik_analysis_listener = [](const char* json) { reports.push_back(json); };
  tobrik_analyse(0, "7k/8/8/8/8/8/8/K7 w - - 0 1", "", 2, 1);
  tobrik_analysis_listener = nullptr;
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(count_of(reports.back(), "\"pv_uci\""), 2);
  // A single legal move is analysed past the first depth: here to the mate after it.
  reports.clear();
  tobrik_analysis_listener = [](const char* json) { reports.push_back(json); };
  tobrik_analyse(0, "7k/8/6K1/8/8/8/8/R7 b - - 0 1", "", 3, 1);
  tobrik_analysis_listener = nullptr;
  ASSERT_GT(reports.size(), 1u);
  EXPECT_NE(reports.back().find("\"mate\":-1,\"pv\":[\"Kg8\",\"Ra8#\"]"), std::string::npos) << reports.back();
  EXPECT_EQ(field(tobrik_analyse(0, START, "f2f3 e7e5 g2g4 d8h4", 3, 1), "ok"), "false");
  EXPECT_EQ(field(tobrik_analyse(1, START, "e2e5", 3, 1), "ok"), "false");
}
