#include "front/commands.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "protocol/input.h"
#include "front/search_lines.h"
#include "protocol/version.h"
#include "position/capacity.h"
#include "position/movegen.h"
#include "position/notation.h"
#include "position/position.h"
#include "search/time_manager.h"

namespace tobrik {

namespace {

bool line_is(const char* line, const char* text) { return std::strcmp(line, text) == 0; }

void help(Game&, const char*) {
  std::puts("commands are:");
  for (const Command& c : command_table) std::printf("%-8s - %s\n", c.word ? c.word : "", c.help);
}

// "ls": the legal moves, highest ordering key first (the history counters of the last
// search count).
void list_moves(Game& game, const char*) {
  std::puts("moves are:");
  LegalMoves moves(game.position, game.search->history());
  sort_moves(moves.begin(), moves.end());
  for (const MoveEntry* e = moves.end(); e-- > moves.begin();)
    std::printf("%s\n", coordinate_text(game.position, e->move).c_str());
  std::printf("%d move%s\n", moves.size(), moves.size() == 1 ? "" : "s");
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
void move_command(Game& game, const char* line) {
  GamePosition& pos = game.position;
  const char* end = nullptr;
  const Move m = parse_move(pos, line, &end);
  // The move text must make up the whole first word: "hint" or "name" are no moves.
  if (m == 0 || (*end && !std::isspace(static_cast<unsigned char>(*end)))) {
    if (!game.xboard_mode) std::printf("no such move or command: %s\n", line);
    else if (looks_like_coordinate_move(line)) std::printf("Illegal move: %s\n", line);
    else std::printf("Error (unknown command): %s\n", line);
    return;
  }
  if (pos.ply() >= GAME_PLY_ROOM) {
    if (game.xboard_mode) std::printf("Illegal move (the game has reached its length limit): %s\n", line);
    else std::puts("no room for another move: this game has reached its length limit");
    return;
  }
  pos.make_move(m);
}

// "undo": takes back the last half-move; the computer then plays neither side.
void undo_command(Game& game, const char*) {
  if (game.position.moves_made() == 0) {
    std::puts("cannot undo move");
    return;
  }
  game.position.unmake_move();
  game.computer_side[0] = game.computer_side[1] = 0;
}

// "remove": takes back the last two half-moves, or the one there is; the roles stay.
void remove_command(Game& game, const char*) {
  if (game.position.moves_made() == 0) {
    std::puts("cannot undo move");
    return;
  }
  for (int i = 0; i < 2 && game.position.moves_made() > 0; i++) game.position.unmake_move();
}

void new_command(Game& game, const char*) {
  new_game(game);
  if (game.xboard_mode) game.position.set_variant(Variant::NORMAL);  // a GUI's "new" is the standard game
}

void go(Game& game, const char*) {
  const int side = game.position.side_to_move();
  game.computer_side[side] = 1;
  game.computer_side[side ^ 1] = 0;
}

void quit(Game& game, const char*) { game.quit_requested = true; }

void sd(Game& game, const char* line) {
  if (read_number_after_word(line, game.max_depth)) {
    if (game.max_depth >= 8) game.max_depth = 8;
    if (game.max_depth <= 0) game.max_depth = 1;
  }
  std::printf("maximum search depth is %d plies\n", game.max_depth);
}

void both(Game& game, const char*) { game.computer_side[0] = game.computer_side[1] = 1; }
void force(Game& game, const char*) { game.computer_side[0] = game.computer_side[1] = 0; }

// Gives the move to one side. An en-passant square stays: it counts only while its pawn
// belongs to the side not to move, so a GUI's "black" then "white" keeps it.
void white(Game& game, const char*) {
  game.computer_side[0] = 0;
  game.computer_side[1] = 1;
  game.position.give_move_to(0);
}

void black(Game& game, const char*) {
  game.computer_side[0] = 1;
  game.computer_side[1] = 0;
  game.position.give_move_to(1);
}

void xboard(Game& game, const char*) {
  if (!game.xboard_mode) std::putchar('\n');  // end the prompt's line before the GUI reads
  game.xboard_mode = true;
}

void fen(Game& game, const char* line) {
  while (std::isalpha(static_cast<unsigned char>(*line))) line++;
  if (!game.position.set_up(line)) std::puts("fen error\n");
}

// "st N": N seconds per move (without a number, the budget so far read as seconds).
void st(Game& game, const char* line) {
  read_number_after_word(line, game.max_time);
  game.max_depth = MAX_SEARCH_DEPTH;
  ClockReading clock;
  clock.move_time = int64_t{game.max_time} * 1000;
  game.max_time = console_time_plan(clock).soft_ms;
  game.fixed_move_time = true;
}

// "time N": N centiseconds on the computer's clock (without a number, the budget so far
// read as centiseconds).
void time_command(Game& game, const char* line) {
  read_number_after_word(line, game.max_time);
  ClockReading clock;
  clock.time_left = int64_t{game.max_time} * 10;
  game.max_time = console_time_plan(clock).soft_ms;
  game.fixed_move_time = false;
  game.max_depth = MAX_SEARCH_DEPTH;
}

void protover(Game&, const char* line) {
  if (!line_is(line, "protover 2")) return;
  std::printf("feature draw=1 ping=1 myname=\"%s by %s\"", NAME_AND_VERSION, AUTHOR);
  std::fputs(" time=1 variants=\"knightmate,normal\" random=0 setboard=1", stdout);
  std::fputs(" pause=0 analyze=0 done=1\n", stdout);
}

void nothing(Game&, const char*) {}

void ping(Game&, const char* line) {
  int32_t n = 0;
  read_number_after_word(line, n);
  std::printf("pong %d\n", n);
}

void result(Game&, const char* line) {
  static constexpr struct { const char* line; const char* reply; } results[] = {
      {"result 1-0", "1-0 {White Mates}\n"},
      {"result 0-1", "0-1 {Black Mates}\n"},
      {"result 1/2-1/2", "1/2-1/2 {Draw}\n"},
      {"result *", "* {Game unfinished}\n"},
  };
  for (const auto& r : results)
    if (line_is(line, r.line)) std::fputs(r.reply, stdout);
}

void variant(Game& game, const char* line) {
  if (line_is(line, "variant knightmate")) {
    std::fputs("[variant = knightmate]\n", stdout);
    game.position.set_variant(Variant::KNIGHTMATE);
  } else {
    std::fputs("unknown variant\n", stdout);
  }
}

void accepted(Game&, const char* line) {
  if (line_is(line, "accepted")) std::fputs("feature accepted\n", stdout);
}

void rejected(Game&, const char* line) {
  if (line_is(line, "rejected")) std::fputs("feature rejected\n", stdout);
}

// Commands a GUI sends that "help" does not list.
constexpr Command hidden_commands[] = {
    {"setboard", fen, ""},
    {"remove", remove_command, ""},
};

}  // namespace

void test_command(Game& game, const char* line) {
  if (!game.take_search()) return;
  int32_t depth = game.max_depth;
  read_number_after_word(line, depth);
  SearchLinePrinter lines(game);
  game.run_search(depth, &lines);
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
