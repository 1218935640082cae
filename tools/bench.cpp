// tobrik-bench [DEPTH]: searches a fixed set of positions to a fixed depth, each as the
// computer's turn would (tables cleared, a fixed random seed), and prints the nodes of each
// and the total. The node total is the search's fingerprint: a change meant only to make
// the search faster must leave it as it is.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>

#include "position/position.h"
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
  const int depth = argc > 1 ? std::atoi(argv[1]) : 6;
  if (depth < 1 || depth > MAX_SEARCH_DEPTH) {
    std::fputs("usage: tobrik-bench [DEPTH 1..32]\n", stderr);
    return 2;
  }
  TranspositionTable table;
  const auto search = std::make_unique<Search>(table);
  SearchLimits limits;
  limits.depth = depth;
  limits.max_time = 2147483647;
  limits.noise_seed = BENCH_SEED;
  uint64_t total = 0;
  const long long start = monotonic_ms();
  for (const BenchPosition& p : bench_positions) {
    Position pos;
    pos.set_variant(p.knightmate ? Variant::KNIGHTMATE : Variant::NORMAL);
    pos.set_up(p.fen);
    table.clear();
    search->clear_history();
    const Move m = search->run(pos, limits);
    std::printf("%-24s %10llu nodes  best %u\n", p.name, static_cast<unsigned long long>(search->nodes()), m);
    total += search->nodes();
  }
  const long long ms = monotonic_ms() - start;
  std::printf("bench: %llu nodes %lld ms %llu nps\n", static_cast<unsigned long long>(total), ms,
              static_cast<unsigned long long>(ms > 0 ? total * 1000 / ms : 0));
  return 0;
}
