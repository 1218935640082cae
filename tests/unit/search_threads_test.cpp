// Two searches at the same time, on two threads, each with its own search and table: they
// must find exactly what they find one after the other, iteration for iteration. Run under
// ThreadSanitizer too (tools/check-platforms), where any state the two shared would show.
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "position/movegen.h"
#include "search/search.h"
#include "support.h"

namespace tobrik::testing {
namespace {

// Everything a search reports: each iteration, the move, the score and the nodes.
struct Record : SearchObserver {
  struct Line {
    int32_t depth, score;
    uint64_t nodes;
    Move best;
    std::vector<Move> line;
    bool operator==(const Line&) const = default;
  };
  std::vector<Line> lines;
  Move move = 0;
  int32_t score = 0;
  uint64_t nodes = 0;
  void iteration_done(const Iteration& it) override {
    lines.push_back({it.depth, it.score, it.nodes, it.best_move, std::vector<Move>(it.line, it.line + it.line_length)});
  }
  bool operator==(const Record& o) const {
    return lines == o.lines && move == o.move && score == o.score && nodes == o.nodes;
  }
};

struct Case {
  const char* fen;
  bool knightmate;
  int32_t depth;
  uint32_t seed;
};

Record search_once(const Case& c) {
  TranspositionTable table;
  const auto search = std::make_unique<Search>(table);
  SearchLimits limits;
  limits.depth = c.depth;
  limits.noise_seed = c.seed;
  Record r;
  r.move = search->run(position_of(c.fen, c.knightmate), limits, &r);
  r.score = search->last_score();
  r.nodes = search->nodes();
  return r;
}

TEST(SearchThreads, TwoSearchesAtOnceFindWhatEachFindsAlone) {
  const Case cases[2] = {
      {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -", false, 5, 4711},
      {"rnbq3r/ppp1pBn1/5k1b/3p2p1/1B1P3p/P3P3/1PP2PPP/RN1QK1NR w KQ -", true, 6, 99},
  };
  const Record alone[2] = {search_once(cases[0]), search_once(cases[1])};
  for (const Record& r : alone) {
    ASSERT_GE(r.lines.size(), 4u);
    EXPECT_NE(r.move, 0);
  }
  Record together[2];
  std::thread first([&] { together[0] = search_once(cases[0]); });
  std::thread second([&] { together[1] = search_once(cases[1]); });
  first.join();
  second.join();
  EXPECT_TRUE(together[0] == alone[0]);
  EXPECT_TRUE(together[1] == alone[1]);
}

// The main search and three helpers on one table, as tobrik-uci's Threads 4: the helpers go
// on until told to stop, the main search decides a legal move with its line.
TEST(SearchThreads, HelpersShareTheTableWithTheMainSearch) {
  TranspositionTable table;
  std::vector<std::unique_ptr<Search>> searches;
  for (int i = 0; i < 4; i++) searches.push_back(std::make_unique<Search>(table));
  Position pos = position_of("r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 9", false);
  std::vector<std::thread> helpers;
  for (int i = 1; i < 4; i++) {
    SearchLimits h;
    h.depth = MAX_SEARCH_DEPTH;
    h.keep_deeper_entries = true;
    h.first_depth = 1 + i % 2;
    helpers.emplace_back([&, i, h] { searches[i]->run(pos, h); });
  }
  SearchLimits limits;
  limits.depth = 6;
  limits.collect_lines = true;
  const Move m = searches[0]->run(pos, limits);
  for (int i = 1; i < 4; i++) searches[i]->request_stop();
  for (std::thread& t : helpers) t.join();
  EXPECT_TRUE(is_legal_move(pos, m));
  EXPECT_EQ(searches[0]->played_line().moves[0], m);
  EXPECT_EQ(searches[0]->played_depth(), 6);
  for (int i = 1; i < 4; i++) EXPECT_GT(searches[i]->published_nodes(), 0u) << "helper " << i;
}

// A search with no clock (pondering) gets one from another thread, and keeps to it.
TEST(SearchThreads, RetimedSearchKeepsToTheNewClock) {
  TranspositionTable table;
  const auto search = std::make_unique<Search>(table);
  SearchLimits limits;
  limits.depth = MAX_SEARCH_DEPTH;
  limits.max_time = START_MAX_TIME;
  Move m = 0;
  std::thread t([&] { m = search->run(position_of(START_POSITION, false), limits); });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const int64_t now = clock_ms();
  search->retime(now + 50, now + 200);
  t.join();
  EXPECT_LT(clock_ms() - now, 1500);
  EXPECT_NE(m, 0);
}

}  // namespace
}  // namespace tobrik::testing
