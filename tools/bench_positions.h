// The positions of tobrik-bench and its noise seed: the fixed set whose node total is the
// search's fingerprint (the unit tests search them too).
#pragma once

#include <cstdint>

namespace tobrik {

struct BenchPosition {
  const char* name;
  bool knightmate;
  const char* fen;
};

inline constexpr BenchPosition bench_positions[] = {
    {"start", false, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -"},
    {"open middle game", false, "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -"},
    {"closed middle game", false, "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - -"},
    {"rook endgame", false, "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -"},
    {"pawn endgame", false, "8/5k2/3p4/1p1Pp2p/pP2Pp1P/P4P1K/8/8 b - -"},
    {"knightmate start", true, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -"},
    {"knightmate middle game", true, "rnb1k1nr/1p2b2p/3pppp1/p1p2P2/q1P1P1P1/3R4/1P1PB2P/1NBQK1NR w Kkq -"},
    {"knightmate tactics", true, "rnbq3r/ppp1pBn1/5k1b/3p2p1/1B1P3p/P3P3/1PP2PPP/RN1QK1NR w KQ -"},
    {"knightmate endgame", true, "8/3n4/2k5/8/3P4/2N2K2/8/8 w - -"},
};

inline constexpr uint32_t BENCH_SEED = 12345;

}  // namespace tobrik
