/*
 * Turns the text of a move into one of the position's legal moves and a move into its text.
 * Reading splits the text into optional parts and tests the legal moves against the parts present,
 * so a short text works as long as it leaves one choice. Writing looks up the mover on its
 * from-square, so the position passed in must be the one before the move.
 */
#include "position/notation.h"

#include <cctype>
#include <cstring>

#include "position/attacks.h"
#include "position/movegen.h"

namespace tobrik {

namespace {

// Upper-case letter of the piece on a square ("KQRBNP").
char piece_letter(const Position& pos, int square) {
  return static_cast<char>(std::toupper(PIECE_LETTERS[pos.piece_on(square)]));
}

char file_letter(int square) { return static_cast<char>('a' + file_of(square)); }
char rank_digit(int square) { return static_cast<char>('1' + rank_of(square)); }

// The letter of a promotion as written out. In Knightmate GUIs name the king-stepping
// piece M, and read no other letter for it.
char promotion_letter(const Position& pos, Move m) {
  const int index = promotion_index(m);
  return pos.knightmate() && PROMOTION_LETTERS[index] == 'N' ? 'M' : PROMOTION_LETTERS[index];
}

// strchr also finds the closing NUL of the set, so without the test for 0 the end of the text
// would count as a member and the readers would run past it.
bool in_set(const char* set, unsigned char c) { return c != 0 && std::strchr(set, c) != nullptr; }

// The parts of a move text; 0 where a part is absent.
struct TextParts {
  char piece, from_file, from_rank, to_file, to_rank, promotion;
};

const char* skip_annotations(const char* c) {
  while (in_set("!#+?", static_cast<unsigned char>(*c))) c++;
  return c;
}

// Splits the text into its parts; returns the character behind them.
const char* read_move_text(const char* c, TextParts& t) {
  t = {};
  while (std::isspace(static_cast<unsigned char>(*c))) c++;
  constexpr const char* long_forms[] = {"o-o-o", "O-O-O", "0-0-0"};
  constexpr const char* short_forms[] = {"o-o", "O-O", "0-0"};
  // The long forms go first because "O-O" is a prefix of "O-O-O".
  for (const char* form : long_forms)
    if (std::strncmp(c, form, 5) == 0) {
      // The ranks stay 0, so the same parts fit either colour's castling.
      t = {'K', 'e', 0, 'c', 0, 0};
      return skip_annotations(c + 5);
    }
  for (const char* form : short_forms)
    if (std::strncmp(c, form, 3) == 0) {
      t = {'K', 'e', 0, 'g', 0, 0};
      return skip_annotations(c + 3);
    }
  auto take = [&c](const char* set) -> char {
    if (!in_set(set, static_cast<unsigned char>(*c))) return 0;
    return *c++;
  };
  // Upper case only: "Bxc3" is a bishop's move, while the b of "bxc3" is left for the file.
  t.piece = take("KQRBNP");
  const char first_file = take("abcdefgh");
  const char first_rank = take("12345678");
  if (*c == '-' || *c == 'x') c++;
  const char second_file = take("abcdefgh");
  // Only a second file shows that the first square was the origin. "Nbd2" gives from-file b and
  // target d2, "R1a3" from-rank 1 and target a3; in "e4" the first square is itself the target.
  if (second_file) {
    t.from_file = first_file;
    t.from_rank = first_rank;
    t.to_file = second_file;
  } else {
    t.to_file = first_file;
    t.to_rank = first_rank;
  }
  if (const char r = take("12345678")) t.to_rank = r;
  if (*c == '=') c++;
  if (const char p = take("QRBNqrbnMm")) t.promotion = p;
  return skip_annotations(c);
}

bool agrees(const Position& pos, const TextParts& t, Move m) {
  const int from = move_from(m), to = move_to(m);
  if (t.piece && t.piece != piece_letter(pos, from)) return false;
  if (t.from_file && t.from_file != file_letter(from)) return false;
  if (t.from_rank && t.from_rank != rank_digit(from)) return false;
  if (t.to_file && t.to_file != file_letter(to)) return false;
  if (t.to_rank && t.to_rank != rank_digit(to)) return false;
  if (t.promotion) {
    char p = static_cast<char>(std::toupper(static_cast<unsigned char>(t.promotion)));
    if (p == 'M') p = 'N';  // the Knightmate name of the king-stepping piece
    if (p != PROMOTION_LETTERS[promotion_index(m)]) return false;
  }
  return true;
}

// Appends the text of c to t.
void append(MoveText& t, const char* c) {
  // Text that does not fit is cut off, leaving room for the NUL.
  size_t n = std::strlen(t.text);
  while (*c && n + 1 < sizeof t.text) t.text[n++] = *c++;
  t.text[n] = '\0';
}
void append(MoveText& t, char c) {
  const char s[2] = {c, '\0'};
  append(t, s);
}

}  // namespace

Move parse_move(const Position& pos, const char* text, const char** end) {
  TextParts t;
  const char* after = read_move_text(text, t);
  if (end) *end = after;
  // A text without parts would agree with every move, and so would name the move in a position
  // that has just one.
  if (!t.piece && !t.from_file && !t.from_rank && !t.to_file && !t.to_rank && !t.promotion)
    return 0;

  Move pawn_move = 0, other_move = 0;
  int pawn_candidates = 0, other_candidates = 0;
  for (const MoveEntry& e : LegalMoves(pos)) {
    if (!agrees(pos, t, e.move)) continue;
    if (is_pawn(pos.piece_on(move_from(e.move)))) {
      pawn_candidates++;
      pawn_move = e.move;
    } else {
      other_candidates++;
      other_move = e.move;
    }
  }
  if (t.piece) {
    const int candidates = pawn_candidates + other_candidates;
    return candidates == 1 ? (pawn_candidates ? pawn_move : other_move) : 0;
  }
  // Without a piece letter pawn moves take precedence: "e4" is the pawn's move even if a knight
  // can also go there. Two fitting pawn moves give 0, whatever the other pieces can do.
  if (pawn_candidates) return pawn_candidates == 1 ? pawn_move : 0;
  return other_candidates == 1 ? other_move : 0;
}

MoveText square_text(int square) { return {{file_letter(square), rank_digit(square), '\0'}}; }

MoveText coordinate_text(const Position& pos, Move m) {
  const int from = move_from(m), to = move_to(m);
  MoveText t = square_text(from);
  append(t, square_text(to).c_str());
  const int piece = pos.piece_on(from);
  if (m >= 4096 && ((piece == WHITE_PAWN && rank_of(to) == 7) || (piece == BLACK_PAWN && rank_of(to) == 0))) {
    append(t, '=');
    append(t, promotion_letter(pos, m));
  }
  return t;
}

MoveText san_text(const Position& pos, Move m) {
  const int from = move_from(m), to = move_to(m);
  const int piece = pos.piece_on(from);
  MoveText t{};
  if (m == WHITE_LONG_CASTLING || m == BLACK_LONG_CASTLING) {
    append(t, "O-O-O");
  } else if (m == WHITE_SHORT_CASTLING || m == BLACK_SHORT_CASTLING) {
    append(t, "O-O");
  } else if (is_pawn(piece)) {
    // A change of file marks the capture, which covers en passant, where the target square is
    // empty.
    if (file_of(from) != file_of(to)) {
      append(t, file_letter(from));
      append(t, 'x');
    }
    append(t, square_text(to).c_str());
    if (m >= 4096 && (rank_of(to) == 0 || rank_of(to) == 7)) {
      append(t, '=');
      append(t, promotion_letter(pos, m));
    }
  } else {
    append(t, piece_letter(pos, from));
    // Other moves of the same piece code to the same square tell which one moves.
    bool rival = false, rival_on_file = false, rival_on_rank = false;
    for (const MoveEntry& e : LegalMoves(pos)) {
      const Move r = e.move;
      const int rf = move_from(r);
      if (move_to(r) != to || r == m || pos.piece_on(rf) != piece) continue;
      rival = true;
      if (file_of(rf) == file_of(from)) rival_on_file = true;
      if (rank_of(rf) == rank_of(from)) rival_on_rank = true;
    }
    if (rival) {
      // The file is preferred: knights on b1 and f3 give "Nbd2". A rival on the same file calls
      // for the rank, as in "R1a3" with rooks on a1 and a5; rivals on both file and rank call for
      // the whole square.
      if (!rival_on_file || rival_on_rank) append(t, file_letter(from));
      if (rival_on_file) append(t, rank_digit(from));
    }
    if (pos.piece_on(to)) append(t, 'x');
    append(t, square_text(to).c_str());
  }

  Position after = pos;  // check and mate are read from the position after the move
  UndoRecord record;
  after.make_move(m, record);
  // Legal moves are looked for only in check, so stalemate gets no mark.
  if (in_check(after)) append(t, has_legal_move(after) ? '+' : '#');
  return t;
}

}  // namespace tobrik
