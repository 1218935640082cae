// Shared helpers of the unit tests: positions from text, squares and moves from text, and
// what a piece of code prints.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "position/position.h"

namespace tobrik::testing {

// The position of a position text, in the variant given; fails the test on a bad text.
inline GamePosition position_of(const char* fen, bool knightmate = false) {
  GamePosition pos;
  pos.set_variant(knightmate ? Variant::KNIGHTMATE : Variant::NORMAL);
  EXPECT_TRUE(pos.set_up(fen)) << fen;
  return pos;
}

// Square from its text, "e4" -> 35.
constexpr int sq(const char* text) { return (text[0] - 'a') * 8 + (text[1] - '1'); }

// Move code of coordinate text, "e2e4" -> from * 64 + to, plus any flag bits given.
constexpr Move code(const char* text, int flags = 0) {
  return static_cast<Move>(sq(text) * 64 + sq(text + 2) + flags);
}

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
