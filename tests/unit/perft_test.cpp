// Perft: the number of legal move sequences of each depth, against counts of other engines.
// Counted with the search's own generation, make, legality test from the attack sets and
// unmake, the last ply from the pieces' target sets.
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "position/perft.h"
#include "position_helpers.h"

// The sanitizers slow the walk down several times: there the largest rows are left to the
// optimised build, which checks every row.
#if defined(__SANITIZE_ADDRESS__)
#define TOBRIK_SLOW_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TOBRIK_SLOW_BUILD 1
#endif
#endif

namespace tobrik::testing {
namespace {

#ifdef TOBRIK_SLOW_BUILD
constexpr uint64_t MAX_NODES = 500000;
#else
constexpr uint64_t MAX_NODES = UINT64_MAX;
#endif

struct PerftRow {
  int line;
  std::string variant, fen;
  int depth;
  uint64_t nodes;
};
void PrintTo(const PerftRow& r, std::ostream* os) { *os << r.variant << " " << r.fen << " depth " << r.depth; }

// Rows of variant, position text, depth and count, tab-separated; "#" lines and the header
// are skipped.
std::vector<PerftRow> read_rows() {
  std::vector<PerftRow> rows;
  std::ifstream in(TOBRIK_TEST_DATA "/perft.tsv");
  std::string text;
  for (int line = 1; std::getline(in, text); line++) {
    if (text.empty() || text[0] == '#' || text.rfind("variant\t", 0) == 0) continue;
    std::istringstream fields(text);
    PerftRow row{line, "", "", 0, 0};
    std::string depth, nodes;
    std::getline(fields, row.variant, '\t');
    std::getline(fields, row.fen, '\t');
    std::getline(fields, depth, '\t');
    std::getline(fields, nodes, '\t');
    row.depth = std::stoi(depth);
    row.nodes = std::stoull(nodes);
    rows.push_back(row);
  }
  return rows;
}

TEST(PerftData, HasRowsOfBothVariants) {
  const std::vector<PerftRow> rows = read_rows();
  int normal = 0, knightmate_rows = 0;
  for (const PerftRow& r : rows) {
    normal += r.variant == "normal";
    knightmate_rows += r.variant == "knightmate";
  }
  EXPECT_GE(normal, 20);
  EXPECT_GE(knightmate_rows, 10);
  EXPECT_EQ(normal + knightmate_rows, static_cast<int>(rows.size()));
}

class Perft : public ::testing::TestWithParam<PerftRow> {};

TEST_P(Perft, CountMatches) {
  const PerftRow& r = GetParam();
  if (r.nodes > MAX_NODES)
    GTEST_SKIP() << "skipped under the sanitizers (" << r.nodes << " nodes): " << r.variant << " "
                 << r.fen << " depth " << r.depth;
  GamePosition pos = position_of(r.fen.c_str(), r.variant == "knightmate");
  const PositionSnapshot before = PositionSnapshot::of(pos);
  EXPECT_EQ(perft(pos, r.depth), r.nodes) << r.variant << " " << r.fen << " depth " << r.depth;
  EXPECT_TRUE(PositionSnapshot::of(pos) == before);
}

INSTANTIATE_TEST_SUITE_P(Rows, Perft, ::testing::ValuesIn(read_rows()),
                         [](const ::testing::TestParamInfo<PerftRow>& info) {
                           return info.param.variant + "_line" + std::to_string(info.param.line) +
                                  "_depth" + std::to_string(info.param.depth);
                         });

TEST(Perft, DepthZeroIsOneSequenceAndTheCountsAddUpOverTheMoves) {
  GamePosition pos = position_of("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -");
  EXPECT_EQ(perft(pos, 0), 1u);
  EXPECT_EQ(perft(pos, -1), 1u);
  EXPECT_EQ(perft(pos, 1), static_cast<uint64_t>(LegalMoves(pos).size()));
  uint64_t sum = 0;
  for (const MoveEntry& e : LegalMoves(pos)) {
    pos.make_move(e.move);
    sum += perft(pos, 2);
    pos.unmake_move();
  }
  EXPECT_EQ(perft(pos, 3), sum);
}

}  // namespace
}  // namespace tobrik::testing
