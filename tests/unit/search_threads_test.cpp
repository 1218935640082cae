// Two searches at the same time, on two threads, each with its own search and table: they
// must find exactly what they find one after the other, iteration for iteration. Run under
// ThreadSanitizer too (tools/check-platforms), where any state the two shared would show.
#include <memory>
#include <thread>
#include <vector>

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

}  // namespace
}  // namespace tobrik::testing
