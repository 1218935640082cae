// The root search: what it leaves behind, its special endings (one legal move, none, a
// depth of 0), mate at the root, the order of the root moves between iterations, and the
// bound on the depth of "test".
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "eval/pst.h"
#include "front/commands.h"
#include "position/make_move.h"
#include "position/movegen.h"
#include "position/notation.h"
#include "search/root.h"
#include "search/search.h"
#include "support.h"

namespace tobrik::testing {
namespace {

Move mv(const char* from, const char* to) { return make_move_code(sq(from), sq(to)); }

// Everything a search must leave as it found it.
struct Snapshot {
  Position board;
  int32_t ply;
  int undo_sp, move_sp;
  std::vector<uint8_t> undo;
  std::vector<uint32_t> keys;

  static Snapshot take() {
    return {position, ::tobrik::ply, ::tobrik::undo_sp, ::tobrik::move_sp,
            std::vector<uint8_t>(undo_log, undo_log + ::tobrik::undo_sp),
            std::vector<uint32_t>(hash_history, hash_history + ::tobrik::ply + 1)};
  }
  void expect_same() const {
    const Snapshot now = take();
    EXPECT_EQ(std::memcmp(&board, &now.board, sizeof board), 0);
    EXPECT_EQ(ply, now.ply);
    EXPECT_EQ(undo_sp, now.undo_sp);
    EXPECT_EQ(move_sp, now.move_sp);
    EXPECT_EQ(undo, now.undo);
    EXPECT_EQ(keys, now.keys);
  }
};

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

class RootSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_seed_ = rand_seed;
    saved_time_ = max_time;
    rand_seed = 4711;
    max_time = START_MAX_TIME;
    clear_search_tables();
  }
  void TearDown() override {
    clear_search_tables();
    rand_seed = saved_seed_;
    max_time = saved_time_;
  }

  static void play(Move m) {
    make_move(m);
    compute_attacks();
    hash_history[ply] = hash_key();
  }

  // The legal moves of the current position.
  static std::set<Move> legal_moves() {
    compute_attacks();
    const int base = move_sp;
    generate_moves(0);
    std::set<Move> legal;
    for (int i = base; i < move_sp; i++)
      if (!is_illegal(move_stack[i].move)) legal.insert(move_stack[i].move);
    move_sp = base;
    return legal;
  }

  int32_t saved_seed_ = 1, saved_time_ = 0;
};

TEST_F(RootSearchTest, LeavesTheGameAsItFoundItAfterPrintingTheLine) {
  load(START_POSITION);
  for (Move m : {mv("e2", "e4"), mv("e7", "e5"), mv("g1", "f3")}) play(m);
  const std::set<Move> legal = legal_moves();
  const Snapshot before = Snapshot::take();

  Move best = 0;
  const std::string out = output_of([&] { best = root_search(4); });
  before.expect_same();
  EXPECT_EQ(move_sp, 0);
  EXPECT_TRUE(legal.count(best));

  const std::vector<Line> lines = search_lines(out);
  ASSERT_EQ(lines.size(), 4u) << out;
  for (int d = 1; d <= 4; d++) EXPECT_EQ(lines[d - 1].depth, d);
  EXPECT_DOUBLE_EQ(lines.back().score, last_score / 100.0);
  EXPECT_FALSE(lines.back().rest.empty()) << out;  // a variation was played out and taken back
}

TEST_F(RootSearchTest, OneLegalMoveIsReturnedWithoutALine) {
  load("7k/1r6/8/8/7p/p7/P6P/K7 w - -");  // only h2-h3
  const Snapshot before = Snapshot::take();
  Move best = 0;
  EXPECT_EQ(output_of([&] { best = root_search(5); }), "");
  EXPECT_EQ(best, mv("h2", "h3"));
  before.expect_same();

  // Searched once, at depth 1: the score is the quiescence value after the move, and the
  // entry's key is the node count of that one search, complemented.
  ASSERT_LT(nodes, 2048u);
  EXPECT_EQ(move_stack[0].move, best);
  EXPECT_EQ(move_stack[0].key, 65535 - nodes);
  make_move(best);
  compute_attacks();
  EXPECT_EQ(last_score, -qsearch(-INF_SCORE, INF_SCORE));
  unmake_move();
}

// The code of a count of 2048 or more keeps its 11 leading bits and the number of halvings.
uint16_t expected_key(uint64_t n) {
  unsigned halvings = 0;
  while ((n >> halvings) >= 2048) halvings++;
  return static_cast<uint16_t>(65535 - (2048 * halvings + (n >> halvings)));
}

TEST_F(RootSearchTest, NodeCountKeyOfALargeCount) {
  // Kh2 is forced, and then the rows of queens and rooks give a long quiescence search.
  load("7k/8/8/rqrqrqrq/QRQRQRQR/pppppp2/6P1/r6K w - -");
  Move best = 0;
  EXPECT_EQ(output_of([&] { best = root_search(3); }), "");
  EXPECT_EQ(best, mv("h1", "h2"));
  ASSERT_GE(nodes, 2048u);
  EXPECT_EQ(move_stack[0].key, expected_key(nodes));
}

TEST_F(RootSearchTest, NoLegalMoveReturnsZeroAndPrintsNothing) {
  for (const char* fen : {"7k/8/8/8/8/8/1r6/r6K w - -", "7k/5Q2/6K1/8/8/8/8/8 b - -"}) {
    SCOPED_TRACE(fen);
    load(fen);
    const Snapshot before = Snapshot::take();
    Move best = 1;
    EXPECT_EQ(output_of([&] { best = root_search(4); }), "");
    EXPECT_EQ(best, 0);
    before.expect_same();
  }
}

TEST_F(RootSearchTest, DepthZeroSearchesNothing) {
  load(START_POSITION);
  for (int32_t depth : {0, -3}) {
    last_score = 123;
    Move best = 1;
    EXPECT_EQ(output_of([&] { best = root_search(depth); }), "");
    EXPECT_EQ(best, 0);
    EXPECT_EQ(last_score, 0);
    EXPECT_EQ(nodes, 0u);
    EXPECT_EQ(move_sp, 0);
  }
  EXPECT_EQ(output_of([] { test_command("test 0"); }), "");
}

TEST_F(RootSearchTest, MateInOneScoresFullMate) {
  load("7k/8/6K1/8/8/8/8/R7 w - -");
  Move best = 0;
  const std::string out = output_of([&] { best = root_search(3); });
  EXPECT_EQ(best, mv("a1", "a8"));
  EXPECT_EQ(last_score, MATE_SCORE);
  const std::vector<Line> lines = search_lines(out);
  ASSERT_EQ(lines.size(), 3u) << out;
  EXPECT_NE(out.find("\n2 +300.00 "), std::string::npos) << out;
  EXPECT_NE(out.find("\n3 +300.00 "), std::string::npos) << out;
}

TEST_F(RootSearchTest, BetweenIterationsTheBestLeadsAndTheRestFollowTheirNodeCounts) {
  // After the last iteration the root moves stay at the bottom of the stack.
  load("r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq -");
  const std::set<Move> legal = legal_moves();
  Move best = 0;
  output_of([&] { best = root_search(5); });
  const int n = static_cast<int>(legal.size());

  std::set<Move> kept;
  for (int i = 0; i < n; i++) kept.insert(move_stack[i].move);
  EXPECT_EQ(kept, legal);  // the illegal moves are gone, every legal one is there
  EXPECT_EQ(move_stack[0].move, best);

  bool large = false;
  uint64_t total = 0;
  for (int i = 0; i < n; i++) {
    const unsigned code = 65535u - move_stack[i].key;
    ASSERT_GE(code, 1u);
    const unsigned halvings = code >> 11, mantissa = code & 2047;
    if (halvings > 0) {
      large = true;
      EXPECT_GE(mantissa, 1024u) << "a count of 2048 or more keeps 11 significant bits";
    }
    total += static_cast<uint64_t>(mantissa) << halvings;
    if (i >= 2) {
      const move_entry &a = move_stack[i - 1], &b = move_stack[i];
      EXPECT_TRUE(a.key < b.key || (a.key == b.key && a.move < b.move)) << i;
    }
  }
  EXPECT_TRUE(large);
  EXPECT_LE(total, nodes);  // the counts are rounded down
}

// Every line of this position ends within a few plies: the kings and bishops are shut in,
// the f- and h-pawns are blocked, and the e-pawns lock after at most three moves, when the
// side to move is stalemated. So every iteration is cheap however deep it is asked to go.
constexpr char SHUT_IN[] = "kb6/p1p1p3/P1P5/8/8/4Pp1p/5P1P/6BK b - -";

TEST_F(RootSearchTest, TestDepthIsClampedToTheDeepestIteration) {
  ASSERT_EQ(depth_ceiling, MAX_SEARCH_DEPTH);
  load(SHUT_IN);
  const Snapshot before = Snapshot::take();
  for (const char* line : {"test 33", "test 100"}) {
    SCOPED_TRACE(line);
    clear_search_tables();
    const std::vector<Line> lines = search_lines(output_of([&] { test_command(line); }));
    ASSERT_EQ(lines.size(), static_cast<size_t>(MAX_SEARCH_DEPTH));
    for (int d = 1; d <= MAX_SEARCH_DEPTH; d++) EXPECT_EQ(lines[d - 1].depth, d);
    EXPECT_EQ(last_score, 0);  // it all ends in stalemate
    before.expect_same();
  }
}

TEST_F(RootSearchTest, DeepSearchInASparseEndgameKeepsItsStacks) {
  // A king and pawn against a king, after two game moves. The full depth of 32 would take
  // minutes here, so the ceiling is lowered for the test.
  load("8/8/8/4k3/8/8/4P3/4K3 w - -");
  play(mv("e1", "d2"));
  play(mv("e5", "d5"));
  const Snapshot before = Snapshot::take();
  max_time = 10000;  // should the ceiling fail, the clock ends the search
  depth_ceiling = 12;
  const std::vector<Line> lines = search_lines(output_of([] { test_command("test 1000"); }));
  depth_ceiling = MAX_SEARCH_DEPTH;
  ASSERT_EQ(lines.size(), 12u);
  EXPECT_EQ(lines.back().depth, 12);
  EXPECT_FALSE(lines.back().rest.empty());
  before.expect_same();
}

}  // namespace
// A clock that moves with the search itself: one millisecond per thousand nodes, so that
// when the guard fires does not depend on the machine.
int64_t node_clock() { return 5'000'000 + static_cast<int64_t>(nodes / 1000); }

TEST_F(RootSearchTest, AnIterationFarPastItsBudgetIsAbandoned) {
  // A rook endgame whose depth 8 ends at 601,234 nodes while depth 9 needs 2.9 million: with
  // a budget of 650 node-clock milliseconds depth 9 begins, and four times the budget passes
  // inside it.
  load("8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 b - -");
  rand_seed = 4711;  // the first load of a run fills the keys, which reseeds
  play(mv("h5", "h8"));
  play(mv("b4", "b3"));
  const Snapshot before = Snapshot::take();
  max_time = 650;
  search_clock = node_clock;
  Move chosen = 0;
  const std::vector<Line> lines = search_lines(output_of([&] { chosen = root_search(32); }));
  search_clock = clock_ms;
  ASSERT_EQ(lines.size(), 8u);  // nothing of depth 9 is printed
  EXPECT_EQ(lines.back().depth, 8);
  EXPECT_GE(nodes, 2'600'000u);
  EXPECT_LT(nodes, 2'600'000u + STOP_POLL_INTERVAL);  // noticed at the next look at the clock
  // The move and score of depth 8: the first move of its principal variation.
  EXPECT_EQ(lines.back().rest.substr(0, 5), output_of([&] { print_move(chosen); }) + " ");
  EXPECT_EQ(last_score, std::lround(lines.back().score * 100));
  EXPECT_FALSE(search_stopped);
  EXPECT_EQ(hard_deadline, 0);
  before.expect_same();

  // With a budget whose four times lie beyond depth 9, the same search runs it to its end.
  max_time = 1000;
  clear_search_tables();
  search_clock = node_clock;
  const std::vector<Line> full = search_lines(output_of([] { root_search(9); }));
  search_clock = clock_ms;
  ASSERT_EQ(full.size(), 9u);
  EXPECT_EQ(full[7].rest, lines.back().rest);  // depth 8 as before
  before.expect_same();
}

}  // namespace tobrik::testing

namespace tobrik::testing {
namespace {

std::vector<iteration_result> reported;
void record(const iteration_result& r) { reported.push_back(r); }

// The other ways to stop a search inside an iteration: a node limit, a stop requested from
// outside, a time limit that holds from the first iteration on. Each unwinds to the root
// and plays a legal move; the iterations are reported to the sink instead of printed.
TEST_F(RootSearchTest, StopsByNodesByRequestAndByTimeLimit) {
  iteration_sink = record;
  load("8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 b - -");
  play(mv("h5", "h8"));
  play(mv("b4", "b3"));
  const Snapshot before = Snapshot::take();
  reported.clear();
  EXPECT_EQ(output_of([] { root_search(7); }), "");  // nothing printed
  const std::vector<iteration_result> full = reported;
  ASSERT_EQ(full.size(), 7u);
  for (int d = 1; d <= 7; d++) EXPECT_EQ(full[d - 1].depth, d);
  before.expect_same();

  // A node limit just past depth 6: depth 7 has not searched its first root move yet, so
  // depth 6's move and score are played.
  node_limit = full[5].nodes + 1;
  clear_search_tables();
  reported.clear();
  Move chosen = root_search(32);
  EXPECT_EQ(reported.size(), 6u);
  EXPECT_EQ(chosen, full[5].best_move);
  EXPECT_EQ(last_score, full[5].score);
  EXPECT_GE(nodes, node_limit);
  EXPECT_LT(nodes, node_limit + STOP_POLL_INTERVAL);
  node_limit = 0;
  before.expect_same();

  // On a crowded board whose first iteration alone takes far longer: a stop requested before
  // the search, and a time limit of 5 node-clock milliseconds.
  load("qqqqkqqq/qqqq1qqq/8/8/8/8/QQQQ1QQQ/QQQQKQQQ w - -");
  const Snapshot crowded = Snapshot::take();
  const std::set<Move> crowded_legal = legal_moves();
  struct Case { const char* name; bool request; int64_t limit; uint64_t from, to; };
  for (const Case& c : {Case{"stop request", true, 0, 0, STOP_POLL_INTERVAL},
                        Case{"time limit", false, 5, 5000, 5000 + STOP_POLL_INTERVAL}}) {
    SCOPED_TRACE(c.name);
    stop_request = c.request;
    time_limit = c.limit;
    search_clock = node_clock;
    clear_search_tables();
    reported.clear();
    chosen = root_search(32);
    search_clock = clock_ms;
    stop_request = false;
    time_limit = 0;
    EXPECT_TRUE(reported.empty());
    EXPECT_TRUE(crowded_legal.count(chosen)) << chosen;
    EXPECT_GE(nodes, c.from);
    EXPECT_LE(nodes, c.to);
    EXPECT_FALSE(search_stopped);
    EXPECT_EQ(hard_deadline, 0);
    crowded.expect_same();
  }
  iteration_sink = nullptr;
}

}  // namespace
}  // namespace tobrik::testing

namespace tobrik::testing {
namespace {

// A clock that moves 1234 milliseconds at every reading.
int64_t stepping_clock_now = 0;
int64_t stepping_clock() { return stepping_clock_now += 1234; }

// In xboard mode the line gives the score in centipawns and the time in centiseconds
// (milliseconds divided by 10, rounded down); depth, nodes and the line of play are those of
// the console's line.
TEST_F(RootSearchTest, XboardLinesInCentipawnsAndCentiseconds) {
  load(START_POSITION);
  play(mv("e2", "e4"));
  const auto lines_with = [](bool xboard) {
    clear_search_tables();
    xboard_search_lines = xboard;
    search_clock = stepping_clock;
    stepping_clock_now = 0;
    const std::string out = output_of([] { root_search(2); });
    search_clock = clock_ms;
    xboard_search_lines = false;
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
