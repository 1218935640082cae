// What a front end asks of a search, whichever algorithm runs it: the UCI program holds its
// searches by this face, so that the classic search and the modern one serve alike.
#pragma once

#include <cstdint>

#include "position/move.h"
#include "position/position.h"
#include "search/search.h"

namespace tobrik {

class Searcher {
 public:
  virtual ~Searcher() = default;
  // Searches the position by iterative deepening as asked; the chosen move, or 0 when the
  // side to move has none.
  virtual Move run(const GamePosition& root, const SearchRequest& request, SearchObserver* observer) = 0;
  virtual uint64_t nodes() const = 0;
  virtual uint64_t published_nodes() const = 0;
  virtual void forget_published_nodes() = 0;
  virtual const RootLine& played_line() const = 0;
  virtual int32_t played_depth() const = 0;
  virtual bool played_score_is_lower_bound() const = 0;
  virtual int32_t last_score() const = 0;
  virtual void retime(int64_t soft, int64_t hard) = 0;
  // Forgets new time limits given after the last search ended, before the next one.
  virtual void forget_retime() = 0;
  virtual void clear_history() = 0;
  // The clock the search reads (clock_ms unless told).
  virtual void set_clock(Clock clock) = 0;
  // The move a stop would play now, as far as the search's own thread (its observer, its
  // clock) can tell.
  virtual Move move_a_stop_plays() const = 0;
};

// The classic search behind that face, untouched.
class ClassicSearcher final : public Searcher {
 public:
  // On the table, stopped by *stop (null: by its limits only).
  explicit ClassicSearcher(TranspositionTable& table, const StopFlag* stop = nullptr) : search_(table, stop) {}
  Move run(const GamePosition& root, const SearchRequest& request, SearchObserver* observer) override {
    return search_.run(root, request, observer);
  }
  uint64_t nodes() const override { return search_.nodes(); }
  uint64_t published_nodes() const override { return search_.published_nodes(); }
  void forget_published_nodes() override { search_.forget_published_nodes(); }
  const RootLine& played_line() const override { return search_.played_line(); }
  int32_t played_depth() const override { return search_.played_depth(); }
  bool played_score_is_lower_bound() const override { return search_.played_score_is_lower_bound(); }
  int32_t last_score() const override { return search_.last_score(); }
  void retime(int64_t soft, int64_t hard) override { search_.retime(soft, hard); }
  void forget_retime() override { search_.forget_retime(); }
  void clear_history() override { search_.clear_history(); }
  void set_clock(Clock clock) override { search_.set_clock(clock); }
  // The first of the root moves as the search keeps them.
  Move move_a_stop_plays() const override { return search_.root_moves()[0].move; }

 private:
  Search search_;
};

}  // namespace tobrik
