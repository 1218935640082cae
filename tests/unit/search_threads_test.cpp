// Two searches at the same time, on two threads, each with its own search and table: they
// must find exactly what they find one after the other, iteration for iteration; the engine
// service's threads and its policy for them. Run under ThreadSanitizer too
// (tools/check-platforms), where any state the threads shared would show.
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "position/movegen.h"
#include "search/engine_service.h"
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
  SearchRequest request;
  request.limits.depth = c.depth;
  request.game.noise_seed = c.seed;
  Record r;
  r.move = search->run(position_of(c.fen, c.knightmate), request, &r);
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

// The lazy-SMP policy of the engine service: every helper searches without a clock or a
// node limit to the deepest depth, reports nothing, keeps the deeper entries of the table,
// and the odd ones start an iteration later; what bounds the root (its moves, the noise, the
// fifty-move count) is the main search's.
TEST(SearchThreads, HelpersFollowTheServicePolicy) {
  const Move only[1] = {make_move_code(12, 28)};
  SearchRequest main;
  main.limits.depth = 7;
  main.limits.max_time = 500;
  main.limits.time_limit = 900;
  main.limits.node_limit = 10000;
  main.report.collect_lines = true;
  main.report.multi_pv = 3;
  main.report.root_moves = only;
  main.game.noise_seed = 77;
  main.game.root_reversible_plies = 12;
  for (int index = 1; index <= 4; index++) {
    const SearchRequest h = helper_request(main, index);
    EXPECT_EQ(h.limits.depth, MAX_SEARCH_DEPTH);
    EXPECT_EQ(h.limits.first_depth, index % 2 == 1 ? 2 : 1) << "helper " << index;
    EXPECT_EQ(h.limits.max_time, START_MAX_TIME);
    EXPECT_EQ(h.limits.time_limit, 0);
    EXPECT_EQ(h.limits.node_limit, 0u);
    EXPECT_FALSE(h.report.collect_lines);
    EXPECT_EQ(h.report.multi_pv, 1);
    EXPECT_EQ(h.report.root_moves.data(), only);
    EXPECT_EQ(h.report.root_moves.size(), 1u);
    EXPECT_EQ(h.game.noise_seed, 77u);
    EXPECT_EQ(h.game.root_reversible_plies, 12);
    EXPECT_EQ(h.role, SearchRole::HELPER);
  }
  EXPECT_EQ(main.role, SearchRole::MAIN);
}

// What a search under the service tells: its iterations, the threads it ran on, its move.
struct ServiceRecord : EngineObserver {
  std::vector<int32_t> depths;
  std::vector<std::thread::id> threads;
  std::vector<uint64_t> nodes;
  Move move = 0, ended = 0;
  int32_t played_depth = 0;
  void iteration_done(const Iteration& it) override {
    depths.push_back(it.depth);
    threads.push_back(std::this_thread::get_id());
    nodes.push_back(it.nodes);
  }
  void search_ended(const Searcher& main, Move m) override {
    ended = m;
    played_depth = main.played_depth();
  }
  void answer_due() override { move = ended; }
};

// The main search and three helpers on one table, as tobrik-uci's Threads 4: the helpers go
// on until the main search has decided a legal move, and the threads stay from one search to
// the next.
TEST(SearchThreads, ServiceRunsHelpersBesideTheMainSearchOnKeptThreads) {
  for (const SearchKind kind : {SearchKind::CLASSIC, SearchKind::MODERN}) {
    EngineService service(TranspositionTable::CONSOLE_SLOT_BITS);
    service.set_kind(kind);
    service.set_threads(4);
    ASSERT_EQ(service.threads(), 4);
    const GamePosition pos = position_of("r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 9", false);
    EngineGo go;
    go.limits.depth = 6;
    go.report.collect_lines = true;
    ServiceRecord first, second;
    service.go(pos, go, &first);
    service.wait();
    EXPECT_FALSE(service.busy());
    EXPECT_TRUE(is_legal_move(pos, first.move));
    EXPECT_EQ(first.played_depth, 6);
    EXPECT_EQ(first.depths.back(), 6);
    EXPECT_GT(service.helper_nodes(), 0u);
    service.go(pos, go, &second);
    service.wait();
    ASSERT_FALSE(second.threads.empty());
    EXPECT_EQ(second.threads[0], first.threads[0]) << "the main search runs on the same thread";
    EXPECT_NE(first.threads[0], std::this_thread::get_id());
  }
}

// On the caller's thread (the web page's engine has no threads) the service keeps one
// search, makes no thread, and finds what one search on its own thread finds.
TEST(SearchThreads, ServiceOnTheCallersThreadSearchesThereAlone) {
  const GamePosition pos = position_of("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -", false);
  EngineGo go;
  go.limits.depth = 5;
  go.game.noise_seed = 4711;
  go.wait_for_stop = true;  // nothing but the observer could stop it here: it does not wait
  ServiceRecord here, there;
  EngineService caller(TranspositionTable::CONSOLE_SLOT_BITS, Threading::CALLER);
  caller.set_threads(4);
  EXPECT_EQ(caller.threads(), 1);
  caller.go(pos, go, &here);
  EXPECT_FALSE(caller.busy());
  caller.wait();
  ASSERT_FALSE(here.threads.empty());
  for (const std::thread::id id : here.threads) EXPECT_EQ(id, std::this_thread::get_id());
  EXPECT_TRUE(is_legal_move(pos, here.move));
  EXPECT_FALSE(caller.ponderhit(100, 0));
  EngineService own(TranspositionTable::CONSOLE_SLOT_BITS);
  go.wait_for_stop = false;
  own.go(pos, go, &there);
  own.wait();
  EXPECT_EQ(here.depths, there.depths);
  EXPECT_EQ(here.nodes, there.nodes);
  EXPECT_EQ(here.move, there.move);
}

// An infinite search and a pondering one answer only when stop or ponderhit comes, whatever
// depth they reached: also with a helper, which the service's stop flag ends once the main
// search has decided, while the answer still waits. A stopped perft says it was stopped and
// counts only the moves it ended.
TEST(SearchThreads, ServiceAnswersAfterStopOrPonderhit) {
  EngineService service(TranspositionTable::CONSOLE_SLOT_BITS);
  const GamePosition pos = position_of(START_POSITION, false);
  for (const int threads : {1, 2})
    for (const bool ponder : {false, true}) {
      SCOPED_TRACE(std::to_string(threads) + (ponder ? " threads, ponder" : " threads, infinite"));
      service.set_threads(threads);
      EngineGo go;
      go.limits.depth = 2;
      go.ponder = ponder;
      go.wait_for_stop = !ponder;
      ServiceRecord r;
      service.go(pos, go, &r);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      EXPECT_TRUE(service.busy());
      EXPECT_EQ(r.move, 0);
      if (ponder)
        EXPECT_TRUE(service.ponderhit(1000, 0));
      else
        service.stop();
      service.wait();
      EXPECT_TRUE(is_legal_move(pos, r.move));
      EXPECT_EQ(r.depths.back(), 2);
      EXPECT_FALSE(service.ponderhit(1000, 0));
    }
  struct Count : PerftObserver {
    uint64_t sum = 0, total = 0;
    int counted = -1, moves = -1;
    bool stopped = false;
    void root_move_counted(const Position&, Move, uint64_t count) override { sum += count; }
    void perft_done(uint64_t t, int c, int m, bool s) override { total = t, counted = c, moves = m, stopped = s; }
  };
  Count whole, cut;
  service.perft(pos, 3, &whole);
  service.wait();
  EXPECT_EQ(whole.total, 8902u);
  EXPECT_EQ(whole.sum, 8902u);
  EXPECT_EQ(whole.counted, 20);
  EXPECT_FALSE(whole.stopped);
  service.perft(pos, MAX_SEARCH_DEPTH, &cut);
  service.stop();
  service.wait();
  EXPECT_TRUE(cut.stopped);
  EXPECT_EQ(cut.moves, 20);
  EXPECT_LT(cut.counted, 20);
  EXPECT_EQ(cut.sum, cut.total);
}

// A search with no clock (pondering) gets one from another thread, and keeps to it.
TEST(SearchThreads, RetimedSearchKeepsToTheNewClock) {
  TranspositionTable table;
  const auto search = std::make_unique<Search>(table);
  SearchRequest request;
  request.limits.depth = MAX_SEARCH_DEPTH;
  request.limits.max_time = START_MAX_TIME;
  Move m = 0;
  std::thread t([&] { m = search->run(position_of(START_POSITION, false), request); });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const int64_t now = clock_ms();
  search->retime(now + 50, now + 200);
  t.join();
  // Without the new clock it would search for hours; the margin is for a loaded machine.
  EXPECT_LT(clock_ms() - now, 10000);
  EXPECT_NE(m, 0);
}

}  // namespace
}  // namespace tobrik::testing
