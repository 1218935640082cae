#include "front/commands.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "front/computer.h"
#include "front/globals.h"
#include "front/numbers.h"
#include "front/version.h"
#include "position/attacks.h"
#include "position/capacity.h"
#include "position/hash.h"
#include "position/make_move.h"
#include "position/movegen.h"
#include "position/notation.h"
#include "position/position.h"
#include "search/root.h"

namespace tobrik {

namespace {

bool line_is(const char* line, const char* text) { return std::strcmp(line, text) == 0; }

void help(const char*) {
  std::puts("commands are:");
  for (const Command& c : command_table) std::printf("%-8s - %s\n", c.word ? c.word : "", c.help);
}

// "ls": the legal moves, highest ordering key first.
void list_moves(const char*) {
  std::puts("moves are:");
  compute_attacks();
  const int base = move_sp;
  generate_moves(0);
  sort_moves(move_stack + base, move_stack + move_sp);
  int count = 0;
  for (int i = move_sp - 1; i >= base; i--) {
    const Move m = move_stack[i].move;
    if (is_illegal(m)) continue;
    print_move(m);
    std::putchar('\n');
    count++;
  }
  move_sp = base;
  std::printf("%d move%s\n", count, count == 1 ? "" : "s");
}

// The first word of the line has the form of a coordinate move: two squares, and perhaps
// one letter (a promotion), as e2e4 or e7e8q.
bool looks_like_coordinate_move(const char* line) {
  const unsigned char* c = reinterpret_cast<const unsigned char*>(line);
  while (std::isspace(*c)) c++;
  for (int i = 0; i < 2; i++, c += 2)
    if (c[0] < 'a' || c[0] > 'h' || c[1] < '1' || c[1] > '8') return false;
  if (std::isalpha(*c)) c++;
  return *c == '\0' || std::isspace(*c);
}

// A line whose first word is no command: a move of the side to move, or a complaint. A GUI
// is answered in the protocol's words, which tell it whether it sent a move.
void move_command(const char* line) {
  const char* end = nullptr;
  const Move m = parse_move(line, &end);
  // The move text must make up the whole first word: "hint" or "name" are no moves.
  if (m == 0 || (*end && !std::isspace(static_cast<unsigned char>(*end)))) {
    if (!xboard_mode) std::printf("no such move or command: %s\n", line);
    else if (looks_like_coordinate_move(line)) std::printf("Illegal move: %s\n", line);
    else std::printf("Error (unknown command): %s\n", line);
    return;
  }
  if (ply >= GAME_PLY_ROOM) {
    if (xboard_mode) std::printf("Illegal move (the game has reached its length limit): %s\n", line);
    else std::puts("no room for another move: this game has reached its length limit");
    return;
  }
  make_move(m);
  hash_history[ply] = hash_key();
}

// "undo": takes back the last half-move; the computer then plays neither side.
void undo_command(const char*) {
  if (undo_sp == 0) {
    std::puts("cannot undo move");
    return;
  }
  unmake_move();
  computer_side[0] = computer_side[1] = 0;
}

// "remove": takes back the last two half-moves, or the one there is; the roles stay.
void remove_command(const char*) {
  if (undo_sp == 0) {
    std::puts("cannot undo move");
    return;
  }
  for (int i = 0; i < 2 && undo_sp > 0; i++) unmake_move();
}

void new_command(const char*) {
  new_game();
  if (xboard_mode) knightmate = 0;  // a GUI's "new" is the standard game
}

void go(const char*) {
  computer_side[ply & 1] = 1;
  computer_side[(ply & 1) ^ 1] = 0;
}

void quit(const char*) { quit_requested = true; }

void sd(const char* line) {
  if (read_number(line, max_depth)) {
    if (max_depth >= 8) max_depth = 8;
    if (max_depth <= 0) max_depth = 1;
  }
  std::printf("maximum search depth is %d plies\n", max_depth);
}

void both(const char*) { computer_side[0] = computer_side[1] = 1; }
void force(const char*) { computer_side[0] = computer_side[1] = 0; }

// Gives the move to one side. An en-passant square stays: it counts only while its pawn
// belongs to the side not to move, so a GUI's "black" then "white" keeps it.
void set_side_to_move(int side) {
  ply = side;
  reset_stacks();
}

void white(const char*) {
  computer_side[0] = 0;
  computer_side[1] = 1;
  set_side_to_move(0);
}

void black(const char*) {
  computer_side[0] = 1;
  computer_side[1] = 0;
  set_side_to_move(1);
}

void xboard(const char*) {
  if (!xboard_mode) std::putchar('\n');  // end the prompt's line before the GUI reads
  xboard_mode = 1;
  xboard_search_lines = true;
}

void fen(const char* line) {
  while (std::isalpha(static_cast<unsigned char>(*line))) line++;
  setup_board(line);
}

void st(const char* line) {
  read_number(line, max_time);
  max_depth = MAX_SEARCH_DEPTH;
  max_time = saturate(int64_t{max_time} * 1000);
}

void time_command(const char* line) {
  read_number(line, max_time);
  const int64_t t = max_time;
  max_time = saturate(t < 8000 ? t * 35 / 300 : t * 37 / 300);
  max_depth = MAX_SEARCH_DEPTH;
}

void protover(const char* line) {
  if (!line_is(line, "protover 2")) return;
  std::printf("feature draw=1 ping=1 myname=\"%s by %s\"", NAME_AND_VERSION, AUTHOR);
  std::fputs(" time=1 variants=\"knightmate,normal\" random=0 setboard=1", stdout);
  std::fputs(" pause=0 analyze=0 done=1\n", stdout);
}

void nothing(const char*) {}

void ping(const char* line) {
  int32_t n = 0;
  read_number(line, n);
  std::printf("pong %d\n", n);
}

void result(const char* line) {
  static constexpr struct { const char* line; const char* reply; } results[] = {
      {"result 1-0", "1-0 {White Mates}\n"},
      {"result 0-1", "0-1 {Black Mates}\n"},
      {"result 1/2-1/2", "1/2-1/2 {Draw}\n"},
      {"result *", "* {Game unfinished}\n"},
  };
  for (const auto& r : results)
    if (line_is(line, r.line)) std::fputs(r.reply, stdout);
}

void variant(const char* line) {
  if (line_is(line, "variant knightmate")) {
    std::fputs("[variant = knightmate]\n", stdout);
    knightmate = 1;
  } else {
    std::fputs("unknown variant\n", stdout);
  }
}

void accepted(const char* line) {
  if (line_is(line, "accepted")) std::fputs("feature accepted\n", stdout);
}

void rejected(const char* line) {
  if (line_is(line, "rejected")) std::fputs("feature rejected\n", stdout);
}

// Commands a GUI sends that "help" does not list.
constexpr Command hidden_commands[] = {
    {"setboard", fen, ""},
    {"remove", remove_command, ""},
};

}  // namespace

void new_game() {
  setup_board(START_POSITION);
  computer_side[1] = 1;
  computer_side[0] = 0;
  rand_seed = static_cast<int32_t>(static_cast<uint32_t>(std::time(nullptr)));
}

void test_command(const char* line) {
  if (!take_computer_search()) return;
  int32_t depth = max_depth;
  read_number(line, depth);
  root_search(depth);
}

const Command command_table[COMMAND_ROWS] = {
    {"help", help, "show this list of commands"},
    {"ls", list_moves, "list moves"},
    {"new", new_command, "new game"},
    {"go", go, "computer starts playing"},
    {"test", test_command, "search (depth)"},
    {"quit", quit, "leave chess program"},
    {"sd", sd, "set maximum search depth (plies)"},
    {"both", both, "computer plays both sides"},
    {"force", force, "computer plays neither side"},
    {"white", white, "set computer to play white"},
    {"black", black, "set computer to play black"},
    {"undo", undo_command, "undo move"},
    {"quit", quit, "leave chess program"},
    {"xboard", xboard, "switch to xboard mode"},
    {"fen", fen, "setup new position"},
    {"st", st, ""},
    {"time", time_command, ""},
    {"otim", nothing, ""},  // the opponent's clock does not set our budget
    {"level", time_command, ""},
    {"protover", protover, ""},
    {".", nothing, ""},
    {"post", nothing, ""},
    {"nopost", nothing, ""},
    {"ping", ping, ""},
    {"result", result, ""},
    {"variant", variant, ""},
    {"hard", nothing, ""},
    {"easy", nothing, ""},
    {"?", nothing, ""},
    {"random", nothing, ""},
    {"accepted", accepted, ""},
    {"rejected", rejected, ""},
    {"computer", rejected, ""},
    {nullptr, move_command, "enter moves in algebraic notation"},
};

const Command& find_command(const char* word) {
  for (const Command& c : command_table)
    if (c.word && std::strcmp(c.word, word) == 0) return c;
  for (const Command& c : hidden_commands)
    if (std::strcmp(c.word, word) == 0) return c;
  return command_table[COMMAND_ROWS - 1];
}

}  // namespace tobrik
