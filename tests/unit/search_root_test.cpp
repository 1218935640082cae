// The root search: what it leaves behind, its special endings (one legal move, none, a
// depth of 0), mate at the root, the bound on the depth of "test", the budget, the stops,
// and the search lines printed for it in both modes.
#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "front/commands.h"
#include "front/game.h"
#include "front/search_lines.h"
#include "position/notation.h"
#include "search_helpers.h"

namespace tobrik::testing {
namespace {

Move mv(const char* from, const char* to) { return make_move_code(sq(from), sq(to)); }

// The search lines of an output: the four fields and the text after them.
struct Line {
  int depth;
  double score, elapsed, nodes;
  std::string rest;
};
std::vector<Line> search_lines(const std::string& out) {
  std::vector<Line> lines;
  size_t begin = 0;
  while (begin <= out.size()) {
    size_t end = out.find('\n', begin);
    if (end == std::string::npos) end = out.size();
    const std::string text = out.substr(begin, end - begin);
    int depth = 0, consumed = 0;
    double score = 0, elapsed = 0, count = 0;
    if (std::sscanf(text.c_str(), "%d %lf %lf %lf %n", &depth, &score, &elapsed, &count,
                    &consumed) == 4)
      lines.push_back({depth, score, elapsed, count, text.substr(consumed)});
    begin = end + 1;
  }
  return lines;
}

// The legal moves of a position.
std::set<Move> legal_moves(GamePosition& pos) {
  std::set<Move> legal;
  for (const MoveEntry& e : LegalMoves(pos)) legal.insert(e.move);
  return legal;
}

// A clock that stands still.
int64_t frozen_clock() { return 1'000'000; }

class RootSearchTest : public ::testing::Test {
 protected:
  static SearchRequest request(int32_t depth) {
    SearchRequest r;
    r.limits.depth = depth;
    r.game.noise_seed = 4711;
    return r;
  }

  // Runs a search of the game's position, its lines printed as the console prints them;
  // returns what was printed, the move in *best.
  std::string printed_run(const SearchRequest& l, Move* best) {
    SearchLinePrinter printer(game_);
    return output_of([&] { *best = game_.search->run(game_.position, l, &printer); });
  }

  Search& search() { return *game_.search; }

  StopFlag stop_{false};  // the game's search stops while it is set
  Game game_;
  RootSearchTest() { game_.search = std::make_unique<Search>(game_.table, &stop_); }
};

TEST_F(RootSearchTest, LeavesTheGameAsItFoundItAfterPrintingTheLine) {
  game_.position.set_up(START_POSITION);
  play(game_.position, "e2e4 e7e5 g1f3");
  const std::set<Move> legal = legal_moves(game_.position);
  const PositionSnapshot before = PositionSnapshot::of(game_.position);

  Move best = 0;
  const std::string out = printed_run(request(4), &best);
  EXPECT_TRUE(PositionSnapshot::of(game_.position) == before);
  EXPECT_TRUE(legal.count(best));

  const std::vector<Line> lines = search_lines(out);
  ASSERT_EQ(lines.size(), 4u) << out;
  for (int d = 1; d <= 4; d++) EXPECT_EQ(lines[d - 1].depth, d);
  EXPECT_DOUBLE_EQ(lines.back().score, search().last_score() / 100.0);
  EXPECT_FALSE(lines.back().rest.empty()) << out;  // a variation was played out and taken back
  EXPECT_EQ(lines.back().rest.substr(0, 5), std::string(coordinate_text(game_.position, best).c_str()) + " ");

  // The search can be run again: from the same table and history the same search, line for
  // line (under a clock that stands still).
  search().set_clock(frozen_clock);
  std::string again[2];
  Move moves[2];
  uint64_t nodes[2];
  for (int i = 0; i < 2; i++) {
    game_.table.clear();
    search().clear_history();
    again[i] = printed_run(request(4), &moves[i]);
    nodes[i] = search().nodes();
  }
  EXPECT_EQ(again[0], again[1]);
  EXPECT_EQ(moves[0], moves[1]);
  EXPECT_EQ(nodes[0], nodes[1]);
  EXPECT_EQ(moves[0], best);
  EXPECT_TRUE(PositionSnapshot::of(game_.position) == before);
}

// The code of a count of 2048 or more keeps its 11 leading bits and the number of halvings.
uint16_t expected_key(uint64_t n) {
  unsigned halvings = 0;
  while ((n >> halvings) >= 2048) halvings++;
  return static_cast<uint16_t>(65535 - (2048 * halvings + (n >> halvings)));
}

TEST_F(RootSearchTest, OneLegalMoveIsReturnedWithoutALine) {
  struct Case {
    const char* fen;
    int depth;
    const char* only;
  };
  const Case cases[] = {
      {"7k/1r6/8/8/7p/p7/P6P/K7 w - -", 5, "h2h3"},
      // Kh2 is forced, and then the rows of queens and rooks give a long quiescence search.
      {"7k/8/8/rqrqrqrq/QRQRQRQR/pppppp2/6P1/r6K w - -", 3, "h1h2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fen);
    game_.position.set_up(c.fen);
    const PositionSnapshot before = PositionSnapshot::of(game_.position);
    Move best = 0;
    EXPECT_EQ(printed_run(request(c.depth), &best), "");
    EXPECT_EQ(text_of(game_.position, best), c.only);
    EXPECT_TRUE(PositionSnapshot::of(game_.position) == before);

    // Searched once, at depth 1: the score and the nodes are those of the quiescence search
    // after the move.
    const uint64_t nodes = search().nodes();
    const int32_t score = search().last_score();
    // The one root move left has the key of its node count, complemented.
    ASSERT_EQ(search().root_move_count(), 1);
    EXPECT_EQ(search().root_moves()[0].move, best);
    EXPECT_EQ(search().root_moves()[0].key, expected_key(nodes));
    GamePosition after = game_.position;
    SquareValues after_pst;
    prepare_pst(after, after_pst);
    after.make_move(best);
    EXPECT_EQ(score, -search().quiescence(after, -INF_SCORE, INF_SCORE, 1));
    EXPECT_EQ(nodes, search().nodes());
  }
}

TEST(NodeCountKey, KeepsElevenBitsAndTheHalvings) {
  for (const uint64_t n : {0ull, 1ull, 2047ull, 2048ull, 2049ull, 4095ull, 4096ull, 123456789ull, 1ull << 40})
    EXPECT_EQ(node_count_key(n), expected_key(n)) << n;
}

TEST_F(RootSearchTest, BetweenIterationsTheBestLeadsAndTheRestFollowTheirNodeCounts) {
  // After the last iteration the root moves stay as it left them.
  game_.position.set_up("r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq -");
  std::set<Move> legal;
  for (const MoveEntry& e : LegalMoves(game_.position)) legal.insert(e.move);
  Move best = 0;
  printed_run(request(5), &best);
  const Search& s = search();
  const int n = s.root_move_count();
  ASSERT_EQ(n, static_cast<int>(legal.size()));
  std::set<Move> kept;
  for (int i = 0; i < n; i++) kept.insert(s.root_moves()[i].move);
  EXPECT_EQ(kept, legal);  // the illegal moves are gone, every legal one is there
  EXPECT_EQ(s.root_moves()[0].move, best);

  bool large = false;
  uint64_t total = 0;
  for (int i = 0; i < n; i++) {
    const unsigned code = 65535u - s.root_moves()[i].key;
    ASSERT_GE(code, 1u);
    const unsigned halvings = code >> 11, mantissa = code & 2047;
    if (halvings > 0) {
      large = true;
      EXPECT_GE(mantissa, 1024u) << "a count of 2048 or more keeps 11 significant bits";
    }
    total += static_cast<uint64_t>(mantissa) << halvings;
    if (i >= 2) {
      EXPECT_LT(sort_value(s.root_moves()[i - 1]), sort_value(s.root_moves()[i])) << i;
    }
  }
  EXPECT_TRUE(large);
  EXPECT_LE(total, s.nodes());  // the counts are rounded down
}

TEST_F(RootSearchTest, NoLegalMoveReturnsZeroAndPrintsNothing) {
  for (const char* fen : {"7k/8/8/8/8/8/1r6/r6K w - -", "7k/5Q2/6K1/8/8/8/8/8 b - -"}) {
    SCOPED_TRACE(fen);
    game_.position.set_up(fen);
    const PositionSnapshot before = PositionSnapshot::of(game_.position);
    Move best = 1;
    EXPECT_EQ(printed_run(request(4), &best), "");
    EXPECT_EQ(best, 0);
    EXPECT_TRUE(PositionSnapshot::of(game_.position) == before);
  }
}

TEST_F(RootSearchTest, DepthZeroSearchesNothing) {
  game_.position.set_up("7k/8/6K1/8/8/8/8/R7 w - -");
  Move best = 0;
  printed_run(request(2), &best);
  ASSERT_EQ(search().last_score(), MATE_SCORE);
  for (int32_t depth : {0, -3}) {
    best = 1;
    EXPECT_EQ(printed_run(request(depth), &best), "");
    EXPECT_EQ(best, 0);
    EXPECT_EQ(search().last_score(), 0);
    EXPECT_EQ(search().nodes(), 0u);
  }
  EXPECT_EQ(output_of([&] { test_command(game_, "test 0"); }), "");
}

TEST_F(RootSearchTest, MateInOneScoresFullMate) {
  game_.position.set_up("7k/8/6K1/8/8/8/8/R7 w - -");
  Move best = 0;
  const std::string out = printed_run(request(3), &best);
  EXPECT_EQ(best, mv("a1", "a8"));
  EXPECT_EQ(search().last_score(), MATE_SCORE);
  const std::vector<Line> lines = search_lines(out);
  ASSERT_EQ(lines.size(), 3u) << out;
  EXPECT_NE(out.find("\n2 +300.00 "), std::string::npos) << out;
  EXPECT_NE(out.find("\n3 +300.00 "), std::string::npos) << out;
}

// Every line of this position ends within a few plies: the kings and bishops are shut in,
// the f- and h-pawns are blocked, and the e-pawns lock after at most three moves, when the
// side to move is stalemated. So every iteration is cheap however deep it is asked to go.
constexpr char SHUT_IN[] = "kb6/p1p1p3/P1P5/8/8/4Pp1p/5P1P/6BK b - -";

TEST_F(RootSearchTest, TestDepthIsClampedToTheDeepestIteration) {
  ASSERT_EQ(game_.depth_ceiling, MAX_SEARCH_DEPTH);
  game_.position.set_up(SHUT_IN);
  const PositionSnapshot before = PositionSnapshot::of(game_.position);
  for (const char* line : {"test 33", "test 100"}) {
    SCOPED_TRACE(line);
    game_.table.clear();
    const std::vector<Line> lines = search_lines(output_of([&] { test_command(game_, line); }));
    ASSERT_EQ(lines.size(), static_cast<size_t>(MAX_SEARCH_DEPTH));
    for (int d = 1; d <= MAX_SEARCH_DEPTH; d++) EXPECT_EQ(lines[d - 1].depth, d);
    EXPECT_EQ(search().last_score(), 0);  // it all ends in stalemate
    EXPECT_TRUE(PositionSnapshot::of(game_.position) == before);
  }
  // The search's own limit holds whoever asks.
  Move best = 0;
  EXPECT_EQ(search_lines(printed_run(request(1000), &best)).size(), static_cast<size_t>(MAX_SEARCH_DEPTH));
}

TEST_F(RootSearchTest, DeepSearchInASparseEndgameKeepsItsStacks) {
  // A king and pawn against a king, after two game moves. The full depth of 32 would take
  // minutes here, so the ceiling is lowered for the test.
  game_.position.set_up("8/8/8/4k3/8/8/4P3/4K3 w - -");
  play(game_.position, "e1d2 e5d5");
  const PositionSnapshot before = PositionSnapshot::of(game_.position);
  game_.max_time = 10000;  // should the ceiling fail, the clock ends the search
  game_.depth_ceiling = 12;
  const std::vector<Line> lines = search_lines(output_of([&] { test_command(game_, "test 1000"); }));
  ASSERT_EQ(lines.size(), 12u);
  EXPECT_EQ(lines.back().depth, 12);
  EXPECT_FALSE(lines.back().rest.empty());
  EXPECT_TRUE(PositionSnapshot::of(game_.position) == before);
}

// A clock that moves with the search itself: one millisecond per thousand nodes, so that
// when the guard fires does not depend on the machine.
const Search* clocked_search = nullptr;
int64_t node_clock() { return 5'000'000 + static_cast<int64_t>(clocked_search->nodes() / 1000); }

// After two game moves of a rook endgame.
void rook_endgame(GamePosition& pos) {
  pos.set_up("8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 b - -");
  play(pos, "h5h8 b4b3");
}

TEST_F(RootSearchTest, AnIterationFarPastItsBudgetIsAbandoned) {
  // Depth 8 ends at 601,234 nodes while depth 9 needs 2.9 million: with a budget of 650
  // node-clock milliseconds depth 9 begins, and four times the budget passes inside it.
  rook_endgame(game_.position);
  const PositionSnapshot before = PositionSnapshot::of(game_.position);
  clocked_search = &search();
  search().set_clock(node_clock);
  SearchRequest l = request(32);
  l.limits.max_time = 650;
  Move chosen = 0;
  const std::vector<Line> lines = search_lines(printed_run(l, &chosen));
  ASSERT_EQ(lines.size(), 8u);  // nothing of depth 9 is printed
  EXPECT_EQ(lines.back().depth, 8);
  EXPECT_EQ(lines.back().nodes, 601234);
  EXPECT_GE(search().nodes(), 2'600'000u);
  EXPECT_LT(search().nodes(), 2'600'000u + STOP_POLL_INTERVAL);  // noticed at the next look at the clock
  // The move and score of depth 8: the first move of its principal variation.
  EXPECT_EQ(lines.back().rest.substr(0, 5), std::string(coordinate_text(game_.position, chosen).c_str()) + " ");
  EXPECT_EQ(search().last_score(), std::lround(lines.back().score * 100));
  EXPECT_TRUE(PositionSnapshot::of(game_.position) == before);

  // With a budget whose four times lie beyond depth 9, the same search runs it to its end.
  l.limits.max_time = 1000;
  game_.table.clear();
  search().clear_history();
  Move again = 0;
  const std::vector<Line> full = search_lines(printed_run(l, &again));
  ASSERT_EQ(full.size(), 9u);
  EXPECT_EQ(full[7].rest, lines.back().rest);  // depth 8 as before
  EXPECT_TRUE(PositionSnapshot::of(game_.position) == before);
}

// The iterations as reported, without their lines.
struct Reported {
  int32_t depth, score;
  uint64_t nodes;
  Move best_move;
  bool out_of_time;
};
class Recorder : public SearchObserver {
 public:
  void iteration_done(const Iteration& it) override {
    reported.push_back({it.depth, it.score, it.nodes, it.best_move, it.out_of_time});
  }
  std::vector<Reported> reported;
};

// The other ways to stop a search inside an iteration: a node limit, a stop requested from
// outside, a time limit that holds from the first iteration on. Each unwinds to the root
// and plays a legal move; the iterations are told to the observer, and nothing is printed.
TEST_F(RootSearchTest, StopsByNodesByRequestAndByTimeLimit) {
  rook_endgame(game_.position);
  const PositionSnapshot before = PositionSnapshot::of(game_.position);
  Recorder full;
  EXPECT_EQ(output_of([&] { search().run(game_.position, request(7), &full); }), "");
  ASSERT_EQ(full.reported.size(), 7u);
  for (int d = 1; d <= 7; d++) EXPECT_EQ(full.reported[d - 1].depth, d);
  EXPECT_TRUE(PositionSnapshot::of(game_.position) == before);
  // Without an observer nothing is printed either.
  game_.table.clear();
  search().clear_history();
  EXPECT_EQ(output_of([&] { search().run(game_.position, request(3)); }), "");

  // A node limit just past depth 6: depth 7 has not searched its first root move yet, so
  // depth 6's move and score are played, whichever move a stopped search prefers.
  for (const bool current_best : {false, true}) {
    SCOPED_TRACE(current_best);
    SearchRequest l = request(32);
    l.limits.node_limit = full.reported[5].nodes + 1;
    l.limits.stop_plays_current_best = current_best;
    game_.table.clear();
    search().clear_history();
    Recorder stopped;
    const Move chosen = search().run(game_.position, l, &stopped);
    EXPECT_EQ(stopped.reported.size(), 6u);
    EXPECT_EQ(chosen, full.reported[5].best_move);
    EXPECT_EQ(search().last_score(), full.reported[5].score);
    EXPECT_GE(search().nodes(), l.limits.node_limit);
    EXPECT_LT(search().nodes(), l.limits.node_limit + STOP_POLL_INTERVAL);
    // It stopped at the clock's look that found the limit reached, and counted no node after.
    EXPECT_EQ(search().nodes() % STOP_POLL_INTERVAL, 0u);
    EXPECT_TRUE(PositionSnapshot::of(game_.position) == before);
  }

  // A node limit late in depth 6 of the start position, after the iteration has changed its
  // mind: the last finished iteration's move and score, or the stopped one's best so far.
  game_.position.set_up(START_POSITION);
  game_.table.clear();
  search().clear_history();
  Recorder opening;
  search().run(game_.position, request(6), &opening);
  ASSERT_EQ(opening.reported.size(), 6u);
  ASSERT_NE(opening.reported[4].best_move, opening.reported[5].best_move);
  for (const bool current_best : {false, true}) {
    SCOPED_TRACE(current_best);
    SearchRequest l = request(32);
    l.limits.node_limit = opening.reported[5].nodes - 2 * STOP_POLL_INTERVAL;
    l.limits.stop_plays_current_best = current_best;
    game_.table.clear();
    search().clear_history();
    Recorder stopped;
    const Move chosen = search().run(game_.position, l, &stopped);
    EXPECT_EQ(stopped.reported.size(), 5u);
    EXPECT_EQ(search().nodes() % STOP_POLL_INTERVAL, 0u);
    const Reported& played = opening.reported[current_best ? 5 : 4];
    EXPECT_EQ(chosen, played.best_move);
    EXPECT_EQ(search().last_score(), played.score);
  }

  // On a crowded board whose first iteration alone takes far longer: a stop requested before
  // the search, and a time limit of 5 node-clock milliseconds. No iteration finishes, and the
  // first legal root move is played.
  game_.position.set_up("qqqqkqqq/qqqq1qqq/8/8/8/8/QQQQ1QQQ/QQQQKQQQ w - -");
  const PositionSnapshot crowded = PositionSnapshot::of(game_.position);
  const std::set<Move> crowded_legal = legal_moves(game_.position);
  clocked_search = &search();
  struct Case { const char* name; bool stop; int64_t limit; uint64_t from, to; };
  for (const Case& c : {Case{"stop request", true, 0, 0, STOP_POLL_INTERVAL},
                        Case{"time limit", false, 5, 5000, 5000 + STOP_POLL_INTERVAL}}) {
    SCOPED_TRACE(c.name);
    stop_ = c.stop;
    SearchRequest l = request(32);
    l.limits.time_limit = c.limit;
    search().set_clock(node_clock);
    game_.table.clear();
    Recorder stopped;
    const Move chosen = search().run(game_.position, l, &stopped);
    search().set_clock(clock_ms);
    stop_ = false;
    EXPECT_TRUE(stopped.reported.empty());
    EXPECT_TRUE(crowded_legal.count(chosen)) << chosen;
    EXPECT_GE(search().nodes(), c.from);
    EXPECT_LE(search().nodes(), c.to);
    EXPECT_TRUE(PositionSnapshot::of(game_.position) == crowded);
  }
  // And the search runs on afterwards: the request is gone, and so is the time limit.
  Recorder after;
  EXPECT_NE(search().run(game_.position, request(1), &after), 0);
  EXPECT_EQ(after.reported.size(), 1u);
}

// A clock that moves 1234 milliseconds at every reading.
int64_t stepping_clock_now = 0;
int64_t stepping_clock() { return stepping_clock_now += 1234; }

// In xboard mode the line gives the score in centipawns and the time in centiseconds
// (milliseconds divided by 10, rounded down); depth, nodes and the line of play are those of
// the console's line.
TEST_F(RootSearchTest, XboardLinesInCentipawnsAndCentiseconds) {
  game_.position.set_up(START_POSITION);
  play(game_.position, "e2e4");
  const auto lines_with = [&](bool xboard) {
    game_.table.clear();
    search().clear_history();
    game_.xboard_mode = xboard;
    search().set_clock(stepping_clock);
    stepping_clock_now = 0;
    Move best = 0;
    const std::string out = printed_run(request(2), &best);
    search().set_clock(clock_ms);
    game_.xboard_mode = false;
    return out;
  };
  const std::string console = lines_with(false), xboard = lines_with(true);
  EXPECT_EQ(xboard.substr(0, 3), "\n1 ");
  const std::vector<Line> c = search_lines(console), x = search_lines(xboard);
  ASSERT_EQ(c.size(), 2u) << console;
  ASSERT_EQ(x.size(), 2u) << xboard;
  for (int i = 0; i < 2; i++) {
    EXPECT_EQ(x[i].depth, c[i].depth);
    EXPECT_EQ(x[i].score, std::round(c[i].score * 100)) << xboard;
    EXPECT_EQ(x[i].nodes, c[i].nodes);
    EXPECT_EQ(x[i].rest, c[i].rest);
  }
  // The clock is read at the start, then twice after each iteration (the elapsed time, then
  // the test against the deadline): 1234 and 3702 milliseconds, which the console prints
  // plus one.
  EXPECT_EQ(c[0].elapsed, 1235);
  EXPECT_EQ(c[1].elapsed, 3703);
  EXPECT_EQ(x[0].elapsed, 123);
  EXPECT_EQ(x[1].elapsed, 370);
}

}  // namespace
}  // namespace tobrik::testing
