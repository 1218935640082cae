// The page's entry points into the engine, through the same calls and JSON text the worker
// uses: the game's state, its moves in SAN, the FEN, the end of a game, and the search.
#include <gtest/gtest.h>

#include <string>
#include <vector>

extern "C" const char* tobrik_game(int variant, const char* fen, const char* moves);
extern "C" const char* tobrik_search(int variant, const char* fen, const char* moves, int movetime_ms,
                                     int depth, int seed);
extern "C" const char* tobrik_version();
extern void (*tobrik_iteration_listener)(const char* json);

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
      {"4k3/8/8/8/8/8/8/2K1K3 w - -", "", "exactly one king"},
      {"4k3/4R3/8/8/8/8/8/4K3 w - -", "", "side not to move is in check"},
      {START, "e2e4 e7e5 e4e5", "illegal move e4e5 at half-move 3"},
      {START, "e2e5", "illegal move e2e5 at half-move 1"},
      {START, "e1g1", "illegal move e1g1"},
  };
  for (const auto& r : refused) {
    const std::string g = game(r.fen, r.moves);
    EXPECT_EQ(field(g, "ok"), "false") << r.fen << " " << r.moves;
    EXPECT_NE(g.find(r.error), std::string::npos) << g;
  }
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
  // Depth 2 proves the mate in one: the search plays it without a third iteration.
  ASSERT_EQ(iterations.size(), 2u);
  EXPECT_EQ(field(iterations[0], "depth"), "1");
  EXPECT_EQ(field(iterations[1], "mate"), "1");
  EXPECT_EQ(field(iterations[1], "pv"), "[\"Ra8#\"]");
  EXPECT_EQ(field(s, "depth"), "2");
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

TEST(WebSearch, RefusesAFinishedGame) {
  EXPECT_EQ(field(tobrik_search(0, START, "f2f3 e7e5 g2g4 d8h4", 0, 2, 1), "ok"), "false");
  EXPECT_NE(std::string(tobrik_version()).find("\"name\":\"Tobrik "), std::string::npos);
}

}  // namespace
