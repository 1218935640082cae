// A search object lives across searches: whatever earlier searches left in it (another
// variant, other castling rights, another noise seed, the same position), a search counts
// the nodes, scores and chooses the move of a fresh one.
#include <gtest/gtest.h>

#include "search_helpers.h"

namespace tobrik::testing {
namespace {

struct Outcome {
  Move move;
  uint64_t nodes;
  int32_t score;
  bool operator==(const Outcome&) const = default;
};

struct Case {
  const char* fen;
  bool knightmate;
  uint32_t seed;
};

Outcome search(Engine& engine, const Case& c, int depth) {
  engine.clear();
  SearchRequest request;
  request.limits.depth = depth;
  request.limits.max_time = 2147483647;
  request.game.noise_seed = c.seed;
  const Move m = engine.search->run(position_of(c.fen, c.knightmate), request);
  return {m, engine.search->nodes(), engine.search->last_score()};
}

// Full of captures, with and without the castling rights; the same placements in both
// variants and with two noise seeds meet many of the same positions.
constexpr char WITH_RIGHTS[] = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -";
constexpr char WITHOUT_RIGHTS[] = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w - -";
constexpr char OPEN_CENTRE[] = "r1bqk2r/ppp2ppp/2n2n2/3pp3/1b1PP3/2N2N2/PPP2PPP/R1BQKB1R w KQkq -";
constexpr Case CASES[] = {
    {WITHOUT_RIGHTS, false, 7}, {WITH_RIGHTS, false, 7}, {WITH_RIGHTS, true, 7},  {WITHOUT_RIGHTS, true, 7},
    {WITH_RIGHTS, false, 8},    {OPEN_CENTRE, false, 7}, {OPEN_CENTRE, true, 8}, {OPEN_CENTRE, false, 8},
};

TEST(SearchObject, EarlierSearchesChangeNothing) {
  std::vector<Outcome> fresh;
  for (const Case& c : CASES) {
    Engine engine;
    fresh.push_back(search(engine, c, 4));
  }
  Engine reused;
  for (int round = 0; round < 2; round++)
    for (size_t i = 0; i < std::size(CASES); i++) {
      SCOPED_TRACE(::testing::Message() << "round " << round << ", case " << i);
      EXPECT_EQ(search(reused, CASES[i], 4), fresh[i]);
    }
}

}  // namespace
}  // namespace tobrik::testing
