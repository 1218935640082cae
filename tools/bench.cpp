// tobrik-bench [--modern] [DEPTH]: searches a fixed set of positions to a fixed depth, each
// as the computer's turn would (tables cleared, a fixed random seed), and prints the nodes of
// each and the total. The node total is the search's fingerprint: a change meant only to make
// the search faster must leave it as it is. With --modern the modern search runs instead of
// the classic one.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

#include "position/position.h"
#include "search/modern/modern_search.h"
#include "search/search.h"
#include "tools/bench_positions.h"

namespace {

// Milliseconds on a clock that only runs forward.
long long monotonic_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tobrik;
  const bool modern = argc > 1 && std::strcmp(argv[1], "--modern") == 0;
  const int depth_arg = modern ? 2 : 1;
  const int depth = argc > depth_arg ? std::atoi(argv[depth_arg]) : 6;
  if (depth < 1 || depth > MAX_SEARCH_DEPTH || argc > depth_arg + 1) {
    std::fputs("usage: tobrik-bench [--modern] [DEPTH 1..32]\n", stderr);
    return 2;
  }
  TranspositionTable table;
  std::unique_ptr<Searcher> search;
  if (modern)
    search = std::make_unique<modern::ModernSearch>(table);
  else
    search = std::make_unique<ClassicSearcher>(table);
  SearchRequest request;
  request.limits.depth = depth;
  request.limits.max_time = 2147483647;
  request.game.noise_seed = BENCH_SEED;
  uint64_t total = 0;
  const long long start = monotonic_ms();
  for (const BenchPosition& p : bench_positions) {
    GamePosition pos;
    pos.set_variant(p.knightmate ? Variant::KNIGHTMATE : Variant::NORMAL);
    pos.set_up(p.fen);
    table.clear();
    search->clear_history();
    const Move m = search->run(pos, request, nullptr);
    std::printf("%-24s %10llu nodes  best %u\n", p.name, static_cast<unsigned long long>(search->nodes()), m);
    total += search->nodes();
  }
  const long long ms = monotonic_ms() - start;
  std::printf("bench: %llu nodes %lld ms %llu nps\n", static_cast<unsigned long long>(total), ms,
              static_cast<unsigned long long>(ms > 0 ? total * 1000 / ms : 0));
  return 0;
}
