// Shared helpers of the unit tests: setting up positions and catching what is printed.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "position/rules.h"
#include "position/attacks.h"
#include "position/hash.h"
#include "position/position.h"

namespace tobrik::testing {

// Fills the keys once, sets the variant and the position; fails the test on a bad text.
inline void load(const char* fen, bool in_knightmate = false) {
  static const bool filled = (fill_zobrist(), true);
  (void)filled;
  knightmate = in_knightmate;
  ASSERT_TRUE(setup_board(fen)) << fen;
  compute_attacks();
}

// Square from its text, "e4" -> 35.
constexpr int sq(const char* text) { return (text[0] - 'a') * 8 + (text[1] - '1'); }

// Runs f and returns what it wrote to standard output.
template <typename F>
std::string output_of(F f) {
  std::fflush(stdout);
  ::testing::internal::CaptureStdout();
  f();
  std::fflush(stdout);
  return ::testing::internal::GetCapturedStdout();
}

}  // namespace tobrik::testing
