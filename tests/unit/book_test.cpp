// The opening book probe on books loaded into the table memory: the listing, the binary
// search over unsigned keys, and the weighted choice that draws the generator once per
// entry.
#include <memory>
#include <string>
#include <vector>

#include "position/notation.h"
#include "search/book.h"
#include "book_loader.h"
#include "support.h"

namespace tobrik::testing {
namespace {

Move mv(const char* from, const char* to) { return make_move_code(sq(from), sq(to)); }

// Writes the listing as the console shows it: "book: (3)e4, (1)d4" and the end of the line.
class ListingText : public BookListener {
 public:
  explicit ListingText(GamePosition& pos) : pos_(pos) {}
  void book_move(Move m, uint16_t weight, bool first) override {
    if (first != text.empty()) text += first ? "<first again>" : "<not first>";
    text += (first ? "book: (" : ", (") + std::to_string(weight) + ")" + san_text(pos_, m).c_str();
  }
  void listing_done() override { text += "\n"; }
  std::string text;

 private:
  GamePosition& pos_;
};

class BookTest : public ::testing::Test {
 protected:
  void make_book(const std::vector<BookEntry>& entries) {
    for (size_t i = 1; i < entries.size(); i++)
      if (entries[i - 1].key > entries[i].key) ADD_FAILURE() << "book not sorted at " << i;
    load_book(*table_, entries.data(), static_cast<int32_t>(entries.size()));
    ASSERT_EQ(table_->book_size(), static_cast<int32_t>(entries.size()));
  }

  // Probes from the seed; returns the listing, the move in *chosen, the generator in random_.
  std::string probe(int32_t seed, Move* chosen) {
    random_ = Random(seed);
    ListingText listing(pos_);
    *chosen = book_probe(pos_, *table_, random_, listing);
    return listing.text;
  }

  // The state after n draws from the given one.
  static int32_t after_draws(int32_t seed, int n) {
    Random r(seed);
    for (int i = 0; i < n; i++) r.next();
    return r.state();
  }

  // The choice for entries in listing order: each entry, drawn in turn, replaces the choice
  // when the draw modulo the running weight sum falls below its weight.
  static Move weighted_choice(int32_t seed, const std::vector<BookEntry>& listed) {
    Random r(seed);
    int32_t sum = 0;
    Move chosen = 0;
    for (const BookEntry& e : listed) {
      sum += e.weight;
      const int32_t draw = r.next();
      if (draw % sum < e.weight) chosen = e.move;
    }
    return chosen;
  }

  GamePosition pos_ = position_of(START_POSITION);
  const uint32_t key_ = pos_.key();
  std::unique_ptr<TranspositionTable> table_ = std::make_unique<TranspositionTable>();
  Random random_;
};

TEST_F(BookTest, NoBookTellsNothingAndDrawsNothing) {
  make_book({{key_, mv("e2", "e4"), 3}});
  table_->drop_book();  // the entry stays in memory, but the book is empty
  EXPECT_EQ(table_->book_size(), 0);
  Move chosen = 1;
  EXPECT_EQ(probe(12345, &chosen), "");
  EXPECT_EQ(chosen, 0);
  EXPECT_EQ(random_.state(), 12345);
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
    make_book({{key_, c.move, c.weight}});
    Move chosen = 0;
    EXPECT_EQ(probe(12345, &chosen), c.listing);
    EXPECT_EQ(chosen, c.move);
    EXPECT_EQ(random_.state(), after_draws(12345, 1));
  }
}

TEST_F(BookTest, OneEntryOfAnotherKeyListsNothing) {
  for (uint32_t other : {key_ - 1, key_ + 1, key_ ^ 0x80000000u}) {
    make_book({{other, mv("e2", "e4"), 3}});
    Move chosen = 1;
    EXPECT_EQ(probe(12345, &chosen), "\n");  // an empty listing
    EXPECT_EQ(chosen, 0);
    EXPECT_EQ(random_.state(), 12345);
  }
}

TEST_F(BookTest, SeveralEntriesAreListedFromTheLastAndDrawnOnceEach) {
  const std::vector<BookEntry> book = {
      {key_ - 5, mv("b1", "c3"), 50},  // a neighbour below
      {key_, mv("e2", "e4"), 3},
      {key_, mv("d2", "d4"), 1},
      {key_, mv("g1", "f3"), 2},
      {key_ + 7, mv("c2", "c4"), 50},  // and one above
  };
  const std::vector<BookEntry> listed = {book[3], book[2], book[1]};
  make_book(book);
  int counts[3] = {0, 0, 0};
  for (int32_t seed = 1; seed <= 300; seed++) {
    Move chosen = 0;
    ASSERT_EQ(probe(seed, &chosen), "book: (2)Nf3, (1)d4, (3)e4\n");
    ASSERT_EQ(random_.state(), after_draws(seed, 3)) << seed;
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
    std::vector<BookEntry> book;
    for (int i = 0; i < c.below; i++)
      book.push_back({static_cast<uint32_t>(uint64_t{key_} * i / c.below), mv("b1", "c3"), 9});
    book.push_back({key_, mv("d2", "d4"), 1});
    book.push_back({key_, mv("e2", "e4"), 1});
    for (int i = 1; i <= c.above; i++)
      book.push_back({static_cast<uint32_t>(key_ + (uint64_t{0xFFFFFFFFu} - key_) * i / c.above),
                      mv("c2", "c4"), 9});
    make_book(book);
    Move chosen = 0;
    EXPECT_EQ(probe(777, &chosen), "book: (1)e4, (1)d4\n");
    EXPECT_TRUE(chosen == mv("d2", "d4") || chosen == mv("e2", "e4")) << chosen;
    EXPECT_EQ(random_.state(), after_draws(777, 2));
  }
}

TEST_F(BookTest, WeightZeroIsListedButNeverChosen) {
  struct Case {
    std::vector<BookEntry> book;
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
      Move chosen = 1;
      ASSERT_EQ(probe(seed, &chosen), c.listing);
      ASSERT_EQ(chosen, c.chosen) << c.listing << " seed " << seed;
      ASSERT_EQ(random_.state(), after_draws(seed, static_cast<int>(c.book.size())));
    }
  }
}

// The book lives in the table's memory: loading one empties the table first, and clearing
// the table drops it.
TEST_F(BookTest, LoadingAndClearingTheTable) {
  table_->store(uint64_t{0x00010000u | 77} << 32, mv("e2", "e4"), 12, EXACT_BOUND, 3);
  table_->store(uint64_t{0xABCD0000u | 5} << 32, mv("d2", "d4"), -40, LOWER_BOUND, 2);
  make_book({{1u, mv("e2", "e4"), 3}, {key_, mv("d2", "d4"), 1}});
  EXPECT_EQ(table_->book(0).key, 1u);
  EXPECT_EQ(table_->book(1).key, key_);
  EXPECT_EQ(table_->move_for(uint64_t{0xABCD0000u | 5} << 32), 0);  // the entry stored before is gone
  table_->clear();
  EXPECT_EQ(table_->book_size(), 0);
  EXPECT_EQ(table_->book(0).key, 0u);
  EXPECT_EQ(table_->book(1).key, 0u);
  Move chosen = 1;
  EXPECT_EQ(probe(5, &chosen), "");
  EXPECT_EQ(chosen, 0);
}

}  // namespace
}  // namespace tobrik::testing
