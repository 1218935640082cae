// The engine as a service: the table, one search per thread (the classic kind or the modern
// one), the threads they run on, kept from one search to the next, and the one stop flag.
// A front end hands it a position and what bounds the search; the service runs the main
// search and its helpers (lazy SMP: all on one table), waits for "stop" or "ponderhit" where
// the search was told to, and tells an observer what it found. It prints nothing.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "position/capacity.h"
#include "position/move.h"
#include "position/position.h"
#include "search/modern/searcher.h"
#include "search/search.h"
#include "search/table.h"

namespace tobrik {

enum class SearchKind { CLASSIC, MODERN };
// Where the searches run: on threads of the service's own, or on the thread that calls go
// (one search, no thread made: a program without threads, such as the web page's engine).
enum class Threading { OWN, CALLER };

// What one "go" asks of the service.
struct EngineGo {
  SearchLimits limits;  // what bounds the main search
  SearchReport report;  // what the main search reports; the root moves it names are copied at go
  SearchGame game;      // the game the search belongs to
  // A pondering search has no clock until ponderhit, and its answer waits for the hit or
  // for stop.
  bool ponder = false;
  // The answer waits for stop however the search ended (an infinite search).
  bool wait_for_stop = false;
  // One thread, whatever the service has (a level plays alone).
  bool alone = false;
};

// Told what a search under the service found, on the thread of the main search.
class EngineObserver : public SearchObserver {
 public:
  // The main search and its helpers have ended; m is the main search's move (0: none). The
  // answer may not go yet: stop or ponderhit may still be due.
  virtual void search_ended(const Searcher& /*main*/, Move /*m*/) {}
  // Now the answer may go.
  virtual void answer_due() = 0;
};

// Told what a perft under the service counts, on the thread it runs on.
class PerftObserver {
 public:
  virtual ~PerftObserver() = default;
  // A root move of pos (the root) and the count below it.
  virtual void root_move_counted(const Position& pos, Move m, uint64_t count) = 0;
  // The end: the total of the root moves counted, how many of the moves that many are, and
  // whether a stop cut it short.
  virtual void perft_done(uint64_t total, int counted, int moves, bool stopped) = 0;
};

// The lazy-SMP policy: the search of helper number index (from 1) beside the given main
// search. The helpers start once the main search has told its first iteration. A helper
// searches the same root moves of the same game ahead of the main search, the odd ones from
// the second iteration so that they spread over two depths, with no clock and no node limit
// (the service stops it once the main search has ended), reports nothing, and writes no
// table entry over a deeper one of the current age (SearchRole::HELPER).
SearchRequest helper_request(const SearchRequest& main, int index);

class EngineService {
 public:
  // A service with one thread, the classic search and a table of 2^table_slot_bits entries.
  // On the caller's thread it keeps one search whatever set_threads says, go and perft
  // return with the answer given (the answer is due as soon as the search ends: a stop
  // can come only from the observer), and nothing is ever busy.
  explicit EngineService(int table_slot_bits, Threading threading = Threading::OWN);
  ~EngineService();
  EngineService(const EngineService&) = delete;
  EngineService& operator=(const EngineService&) = delete;

  // The table: the caller's to read while a search runs, to resize or clear when none runs.
  TranspositionTable& table() { return table_; }
  const TranspositionTable& table() const { return table_; }

  // The number of searches, and of the threads they run on (from 1). Ends a search first.
  void set_threads(int n);
  int threads() const { return static_cast<int>(searches_.size()); }
  // The kind of search; a change makes the searches anew and clears the table (the two kinds
  // read its scores each in their own way). Ends a search first.
  void set_kind(SearchKind kind);
  SearchKind kind() const { return kind_; }
  // Forgets what every search learnt (a new game). Ends a search first.
  void clear_history();
  // The clock every search reads (clock_ms unless told). Ends a search first.
  void set_clock(Clock clock);
  // The main search: what it found last, for the thread it runs on or once it has ended.
  const Searcher& main_search() const { return *searches_[0]; }

  // Starts a search of pos on the service's threads and returns; the last search (or perft)
  // is ended first. The observer must live until the answer is due.
  void go(const GamePosition& pos, const EngineGo& request, EngineObserver* observer);
  // Starts counting the legal move sequences of depth plies from pos, root move by root
  // move; stop ends it. The observer must live until the count is done.
  void perft(const GamePosition& pos, int depth, PerftObserver* observer);
  // Asks the search or perft that runs to end; its answer comes as soon as it has.
  void stop();
  // A pondering search gets its clock: soft_ms and hard_ms (0: none) from now. False when no
  // search is pondering.
  bool ponderhit(int64_t soft_ms, int64_t hard_ms);
  // Returns once the search or perft in hand (if any) has given its answer.
  void wait();
  // Whether a search or perft was started and has not given its answer.
  bool busy();
  // Ends what runs as stop does and waits for its answer.
  void finish();

  // The nodes the helpers have published in the search that runs or ran last.
  uint64_t helper_nodes() const;

 private:
  class Worker;
  class MainObserver;
  enum class Job { SEARCH, PERFT };

  std::unique_ptr<Searcher> new_search();
  void start(Job job);
  void run_worker(int index);
  void main_job();
  void search_job();
  void start_helpers();
  void perft_job();

  TranspositionTable table_;
  // The one stop flag, which every search of a go and every perft reads: cleared as one
  // starts, set by stop and, for the helpers, once the main search has ended.
  StopFlag stop_{false};
  const bool own_threads_;
  SearchKind kind_ = SearchKind::CLASSIC;
  Clock clock_ = clock_ms;
  std::vector<std::unique_ptr<Searcher>> searches_;  // the first is the main search

  // The job in hand: what the front end handed to go or perft, copied.
  Job job_ = Job::SEARCH;
  GamePosition root_;
  EngineGo request_;
  std::array<Move, MAX_MOVES> root_moves_{};
  EngineObserver* observer_ = nullptr;
  SearchRequest main_request_;    // the main search's, the clock's while it ponders removed
  bool helpers_running_ = false;  // the main search's thread's alone
  int perft_depth_ = 0;
  PerftObserver* perft_observer_ = nullptr;

  // Whether the front end asked to stop, and ponder: set at go, cleared by stop or
  // ponderhit; both under mutex_.
  std::mutex mutex_;
  std::condition_variable signal_;
  bool stop_asked_ = false;
  bool pondering_ = false;

  std::vector<std::unique_ptr<Worker>> workers_;  // one per search; last, so that they end first
};

}  // namespace tobrik
