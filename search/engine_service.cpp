#include "search/engine_service.h"

#include <algorithm>

#include "position/movegen.h"
#include "position/perft.h"
#include "search/modern/modern_search.h"

namespace tobrik {

SearchRequest helper_request(const SearchRequest& main, int index) {
  SearchRequest h = main;
  h.limits.depth = MAX_SEARCH_DEPTH;
  h.limits.first_depth = 1 + index % 2;
  h.limits.max_time = START_MAX_TIME;
  h.limits.time_limit = 0;
  h.limits.node_limit = 0;
  h.report.collect_lines = false;
  h.report.multi_pv = 1;
  h.role = SearchRole::HELPER;
  return h;
}

// A thread kept from one job to the next: it waits for a job, runs its part of it (the
// service's run_worker with its index) and waits again.
class EngineService::Worker {
 public:
  Worker(EngineService& service, int index) : thread_([this, &service, index] { serve(service, index); }) {}
  ~Worker() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      quit_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  // Hands the thread its part of a job, once it has ended the last.
  void start() {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      done_.wait(lock, [this] { return !busy_; });
      busy_ = true;
    }
    wake_.notify_all();
  }
  bool busy() {
    std::lock_guard<std::mutex> lock(mutex_);
    return busy_;
  }
  // Returns once the job in hand (if any) has ended.
  void wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return !busy_; });
  }

  SearchRequest request;  // a helper's, set before start

 private:
  void serve(EngineService& service, int index) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return quit_ || busy_; });
      if (!busy_) return;
      lock.unlock();
      service.run_worker(index);
      lock.lock();
      busy_ = false;
      done_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_, done_;
  bool busy_ = false, quit_ = false;
  std::thread thread_;  // last: it starts once the rest is made
};

EngineService::EngineService(int table_slot_bits, Threading threading)
    : table_(table_slot_bits), own_threads_(threading == Threading::OWN) {
  set_threads(1);
}

EngineService::~EngineService() {
  finish();
  workers_.clear();
}

std::unique_ptr<Searcher> EngineService::new_search() {
  std::unique_ptr<Searcher> s;
  if (kind_ == SearchKind::MODERN)
    s = std::make_unique<modern::ModernSearch>(table_, &stop_);
  else
    s = std::make_unique<ClassicSearcher>(table_, &stop_);
  s->set_clock(clock_);
  return s;
}

void EngineService::set_clock(Clock clock) {
  finish();
  clock_ = clock;
  for (auto& s : searches_) s->set_clock(clock);
}

void EngineService::set_threads(int n) {
  finish();
  n = own_threads_ ? std::max(n, 1) : 1;
  workers_.resize(std::min<size_t>(workers_.size(), static_cast<size_t>(n)));
  searches_.resize(std::min<size_t>(searches_.size(), static_cast<size_t>(n)));
  while (threads() < n) searches_.push_back(new_search());
  while (own_threads_ && static_cast<int>(workers_.size()) < n)
    workers_.push_back(std::make_unique<Worker>(*this, static_cast<int>(workers_.size())));
}

void EngineService::set_kind(SearchKind kind) {
  finish();
  if (kind == kind_) return;
  kind_ = kind;
  table_.clear();
  for (auto& s : searches_) s = new_search();
}

void EngineService::clear_history() {
  finish();
  for (auto& s : searches_) s->clear_history();
}

void EngineService::start(Job job) {
  finish();
  job_ = job;
  stop_.store(false);
  for (auto& s : searches_) {
    // A ponderhit that came after the last search had ended is not this one's.
    s->forget_retime();
    // A helper stopped in the middle of the last search still shows what it had counted
    // then: the new search counts from zero.
    s->forget_published_nodes();
  }
  if (own_threads_)
    workers_[0]->start();
  else
    main_job();
}

void EngineService::go(const GamePosition& pos, const EngineGo& request, EngineObserver* observer) {
  finish();
  root_ = pos;
  request_ = request;
  const size_t count = std::min(request.report.root_moves.size(), root_moves_.size());
  std::copy_n(request.report.root_moves.begin(), count, root_moves_.begin());
  request_.report.root_moves = std::span<const Move>(root_moves_.data(), count);
  observer_ = observer;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_asked_ = false;
    pondering_ = request.ponder;
  }
  start(Job::SEARCH);
}

void EngineService::perft(const GamePosition& pos, int depth, PerftObserver* observer) {
  finish();
  root_ = pos;
  perft_depth_ = depth;
  perft_observer_ = observer;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_asked_ = false;
    pondering_ = false;
  }
  start(Job::PERFT);
}

void EngineService::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_asked_ = true;
    pondering_ = false;
    stop_.store(true);
  }
  signal_.notify_all();
}

bool EngineService::ponderhit(int64_t soft_ms, int64_t hard_ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!pondering_ || !busy()) return false;
  pondering_ = false;
  const int64_t now = clock_ms();
  searches_[0]->retime(now + soft_ms, hard_ms > 0 ? now + hard_ms : 0);
  signal_.notify_all();
  return true;
}

void EngineService::wait() {
  if (!workers_.empty()) workers_[0]->wait();
}

bool EngineService::busy() { return !workers_.empty() && workers_[0]->busy(); }

void EngineService::finish() {
  if (!busy()) return;
  stop();
  wait();
}

uint64_t EngineService::helper_nodes() const {
  uint64_t n = 0;
  for (size_t i = 1; i < searches_.size(); i++) n += searches_[i]->published_nodes();
  return n;
}

void EngineService::run_worker(int index) {
  if (index == 0) {
    main_job();
    return;
  }
  searches_[static_cast<size_t>(index)]->run(root_, workers_[static_cast<size_t>(index)]->request, nullptr);
}

void EngineService::main_job() {
  if (job_ == Job::PERFT)
    perft_job();
  else
    search_job();
}

// Hands the main search's reports on to the front end's observer, and starts the helpers once
// the main search has told its first iteration.
class EngineService::MainObserver final : public SearchObserver {
 public:
  explicit MainObserver(EngineService& service) : service_(service) {}
  void iteration_done(const Iteration& it) override {
    service_.observer_->iteration_done(it);
    if (!service_.helpers_running_) service_.start_helpers();
  }
  void root_move_started(int32_t depth, Move m, int number) override {
    service_.observer_->root_move_started(depth, m, number);
  }

 private:
  EngineService& service_;
};

void EngineService::start_helpers() {
  helpers_running_ = true;
  const size_t threads = request_.alone ? 1 : searches_.size();
  for (size_t i = 1; i < threads; i++) {
    workers_[i]->request = helper_request(main_request_, static_cast<int>(i));
    workers_[i]->start();
  }
}

// The search on the first thread decides; the others, sharing its table, search the same
// root ahead of it, from when it has told its first iteration until it has decided. (Helpers
// that started with it would count thousands of nodes before its first iteration, which
// takes a few dozen, and show them in that iteration's count.)
void EngineService::search_job() {
  table_.next_age();
  main_request_ = {request_.limits, request_.report, request_.game, SearchRole::MAIN};
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (pondering_) {  // no clock until the hit
      main_request_.limits.max_time = START_MAX_TIME;
      main_request_.limits.time_limit = 0;
    }
  }
  for (auto& s : searches_) s->clear_history();
  helpers_running_ = false;
  Searcher& main = *searches_[0];
  MainObserver reports(*this);
  const Move m = main.run(root_, main_request_, &reports);
  if (helpers_running_) {
    stop_.store(true);  // the main search has decided: the helpers end too
    const size_t threads = request_.alone ? 1 : searches_.size();
    for (size_t i = 1; i < threads; i++) workers_[i]->wait();
  }
  observer_->search_ended(main, m);
  if (own_threads_) {  // on the caller's thread none but the observer could end a wait
    std::unique_lock<std::mutex> lock(mutex_);
    signal_.wait(lock, [&] { return stop_asked_ || (!request_.wait_for_stop && !pondering_); });
  }
  observer_->answer_due();
}

// Each root move's count, then the total; a stop ends it after the root moves it finished.
void EngineService::perft_job() {
  uint64_t total = 0;
  int counted = 0, moves = 0;
  bool stopped = false;
  for (const MoveEntry& e : LegalMoves(root_)) {
    moves++;
    if (stopped) continue;
    root_.make_move(e.move);
    const uint64_t count = tobrik::perft(root_, perft_depth_ - 1, stop_, stopped);
    root_.unmake_move();
    if (stopped) continue;
    total += count;
    counted++;
    perft_observer_->root_move_counted(root_, e.move, count);
  }
  perft_observer_->perft_done(total, counted, moves, stopped);
}

}  // namespace tobrik
