// The opening book probe on books made in the table memory: the listing, the binary search
// over unsigned keys, and the weighted choice that draws the generator once per entry.
#include <string>
#include <vector>

#include "position/movegen.h"
#include "search/book.h"
#include "search/search.h"
#include "support.h"

namespace tobrik::testing {
namespace {

Move mv(const char* from, const char* to) { return make_move_code(sq(from), sq(to)); }

class BookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_seed_ = rand_seed;
    load(START_POSITION);
    key_ = hash_key();
    rand_seed = 12345;
  }
  void TearDown() override {
    book_size = 0;
    clear_search_tables();
    rand_seed = saved_seed_;
  }

  static void make_book(const std::vector<book_entry>& entries) {
    for (size_t i = 0; i < entries.size(); i++) {
      if (i > 0 && entries[i - 1].key > entries[i].key) ADD_FAILURE() << "book not sorted at " << i;
      mark_slot_written(static_cast<uint32_t>(i));
      tt[i].book = entries[i];
    }
    book_size = static_cast<int32_t>(entries.size());
  }

  // Probes; returns what was written, the move in *chosen.
  static std::string probe(Move* chosen) {
    return output_of([&] { *chosen = book_probe(); });
  }

  // The seed after n draws from the given one.
  static int32_t after_draws(int32_t seed, int n) {
    const int32_t saved = rand_seed;
    rand_seed = seed;
    for (int i = 0; i < n; i++) next_random();
    const int32_t result = rand_seed;
    rand_seed = saved;
    return result;
  }

  // The choice for entries in listing order: each entry, drawn in turn, replaces the choice
  // when the draw modulo the running weight sum falls below its weight.
  static Move weighted_choice(int32_t seed, const std::vector<book_entry>& listed) {
    const int32_t saved = rand_seed;
    rand_seed = seed;
    int32_t sum = 0;
    Move chosen = 0;
    for (const book_entry& e : listed) {
      sum += e.weight;
      const int32_t r = next_random();
      if (r % sum < e.weight) chosen = e.move;
    }
    rand_seed = saved;
    return chosen;
  }

  int32_t saved_seed_ = 1;
  uint32_t key_ = 0;
};

TEST_F(BookTest, NoBookWritesNothingAndDrawsNothing) {
  mark_slot_written(0);
  tt[0].book = {key_, mv("e2", "e4"), 3};  // present in memory, but the book is empty
  book_size = 0;
  Move chosen = 1;
  EXPECT_EQ(probe(&chosen), "");
  EXPECT_EQ(chosen, 0);
  EXPECT_EQ(rand_seed, 12345);
}

TEST_F(BookTest, OneEntryOfThePosition) {
  struct Case {
    Move move;
    uint16_t weight;
    const char* listing;
  };
  const Case cases[] = {
      {mv("e2", "e4"), 3, "book: (3)e4\n"},
      {mv("g1", "f3"), 1, "book: (1)Nf3\n"},
  };
  for (const Case& c : cases) {
    rand_seed = 12345;
    make_book({{key_, c.move, c.weight}});
    Move chosen = 0;
    EXPECT_EQ(probe(&chosen), c.listing);
    EXPECT_EQ(chosen, c.move);
    EXPECT_EQ(rand_seed, after_draws(12345, 1));
  }
}

TEST_F(BookTest, OneEntryOfAnotherKeyWritesAnEmptyLine) {
  for (uint32_t other : {key_ - 1, key_ + 1, key_ ^ 0x80000000u}) {
    make_book({{other, mv("e2", "e4"), 3}});
    Move chosen = 1;
    EXPECT_EQ(probe(&chosen), "\n");
    EXPECT_EQ(chosen, 0);
    EXPECT_EQ(rand_seed, 12345);
  }
}

TEST_F(BookTest, SeveralEntriesAreListedFromTheLastAndDrawnOnceEach) {
  const std::vector<book_entry> book = {
      {key_ - 5, mv("b1", "c3"), 50},  // a neighbour below
      {key_, mv("e2", "e4"), 3},
      {key_, mv("d2", "d4"), 1},
      {key_, mv("g1", "f3"), 2},
      {key_ + 7, mv("c2", "c4"), 50},  // and one above
  };
  const std::vector<book_entry> listed = {book[3], book[2], book[1]};
  make_book(book);
  int counts[3] = {0, 0, 0};
  for (int32_t seed = 1; seed <= 300; seed++) {
    rand_seed = seed;
    Move chosen = 0;
    ASSERT_EQ(probe(&chosen), "book: (2)Nf3, (1)d4, (3)e4\n");
    ASSERT_EQ(rand_seed, after_draws(seed, 3)) << seed;
    ASSERT_EQ(chosen, weighted_choice(seed, listed)) << seed;
    for (int i = 0; i < 3; i++) counts[i] += chosen == listed[i].move;
  }
  EXPECT_EQ(counts[0] + counts[1] + counts[2], 300);  // never a neighbour's move
  for (int c : counts) EXPECT_GT(c, 0);
}

TEST_F(BookTest, BinarySearchFindsTheRunAnywhereInTheBook) {
  // Other keys spread over the whole unsigned range below and above the position's key.
  struct Case {
    int below, above;
  };
  for (Case c : {Case{0, 0}, Case{1, 0}, Case{0, 1}, Case{6, 0}, Case{0, 6}, Case{3, 4},
                 Case{1000, 1001}}) {
    SCOPED_TRACE(::testing::Message() << c.below << " below, " << c.above << " above");
    std::vector<book_entry> book;
    for (int i = 0; i < c.below; i++)
      book.push_back({static_cast<uint32_t>(uint64_t{key_} * i / c.below), mv("b1", "c3"), 9});
    book.push_back({key_, mv("d2", "d4"), 1});
    book.push_back({key_, mv("e2", "e4"), 1});
    for (int i = 1; i <= c.above; i++)
      book.push_back({static_cast<uint32_t>(key_ + (uint64_t{0xFFFFFFFFu} - key_) * i / c.above),
                      mv("c2", "c4"), 9});
    make_book(book);
    rand_seed = 777;
    Move chosen = 0;
    EXPECT_EQ(probe(&chosen), "book: (1)e4, (1)d4\n");
    EXPECT_TRUE(chosen == mv("d2", "d4") || chosen == mv("e2", "e4")) << chosen;
    EXPECT_EQ(rand_seed, after_draws(777, 2));
  }
}

TEST_F(BookTest, WeightZeroIsListedButNeverChosen) {
  struct Case {
    std::vector<book_entry> book;
    const char* listing;
    Move chosen;
  };
  const std::vector<Case> cases = {
      {{{key_, mv("e2", "e4"), 0}}, "book: (0)e4\n", 0},
      {{{key_, mv("e2", "e4"), 2}, {key_, mv("d2", "d4"), 0}}, "book: (0)d4, (2)e4\n", mv("e2", "e4")},
      {{{key_, mv("e2", "e4"), 0}, {key_, mv("d2", "d4"), 5}}, "book: (5)d4, (0)e4\n", mv("d2", "d4")},
  };
  for (const Case& c : cases) {
    make_book(c.book);
    for (int32_t seed = 1; seed <= 100; seed++) {
      rand_seed = seed;
      Move chosen = 1;
      ASSERT_EQ(probe(&chosen), c.listing);
      ASSERT_EQ(chosen, c.chosen) << c.listing << " seed " << seed;
      ASSERT_EQ(rand_seed, after_draws(seed, static_cast<int>(c.book.size())));
    }
  }
}

}  // namespace
}  // namespace tobrik::testing
