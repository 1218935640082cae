/*
 * Picks the Knightmate or the normal instance of the shared evaluation template once per call,
 * with a trace that records nothing.
 */
#include "eval/modern_eval.h"

#include "eval/modern_eval_terms.h"
#include "position/processor.h"

namespace tobrik::modern {

int game_phase(const Position& pos) { return terms::phase_of(pos); }

TOBRIK_POPCOUNT_CLONES int32_t evaluate(const Position& pos) {
  terms::NoTrace trace;
  return pos.knightmate() ? terms::evaluate<true>(pos, trace) : terms::evaluate<false>(pos, trace);
}

}  // namespace tobrik::modern
