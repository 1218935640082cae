// tobrik-uci's first search with the classic search (Search classic) and the console program's
// table (65,536 entries) is the console's "test": the same nodes and scores at every depth and the same move, in both
// variants. Both seed the evaluation's noise from the calendar clock's second, so each pair
// of runs is taken within one second.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "front/cycle.h"
#include "front/game.h"
#include "search/table.h"
#include "uci/engine.h"

namespace tobrik {
namespace {

using Report = std::vector<std::tuple<int, int, long>>;  // depth, centipawns, nodes

// The console's "test 4" lines of one session: its depths, scores and nodes, and the move.
std::pair<Report, std::string> console_test(const std::string& setup) {
  testing::internal::CaptureStdout();
  {
    Game game;
    start_up(game);
    const std::string session = setup + "test 4\nquit\n";
    std::FILE* in = fmemopen(const_cast<char*>(session.data()), session.size(), "r");
    command_cycle(game, in);
    std::fclose(in);
    std::fflush(stdout);
  }
  const std::string out = testing::internal::GetCapturedStdout();
  // A search line: "DEPTH SCORE MS NODES  LINE", the score in pawns with two decimals.
  Report report;
  std::string best;
  std::istringstream lines(out);
  for (std::string text; std::getline(lines, text);) {
    std::istringstream words(text);
    int depth = 0;
    std::string score, ms;
    long nodes = 0;
    std::string first;
    if (!(words >> depth >> score >> ms >> nodes) || score.size() < 5 || (score[0] != '+' && score[0] != '-') ||
        score[score.size() - 3] != '.')
      continue;
    words >> first;  // the line's first move; the first iteration may show none
    const int cp = std::stoi(score.substr(1, score.size() - 4)) * 100 + std::stoi(score.substr(score.size() - 2));
    report.emplace_back(depth, score[0] == '-' ? -cp : cp, nodes);
    if (!first.empty()) best = first;
  }
  for (char& c : best) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::erase(best, '=');
  return {report, best};
}

// tobrik-uci's "go depth 4" in a run of its own, with the console's table: its info lines
// read from a pipe put in place of standard output until bestmove.
std::pair<Report, std::string> uci_search(const std::string& setup) {
  int commands[2], answers[2];
  if (pipe(commands) != 0 || pipe(answers) != 0) return {};
  std::fflush(stdout);
  const int saved_stdout = dup(1);
  dup2(answers[1], 1);
  close(answers[1]);
  std::FILE* in = fdopen(commands[0], "r");
  std::thread engine([in] {
    uci::EngineMemory memory(TranspositionTable::CONSOLE_SLOT_BITS);
    uci::run(in, memory);
    std::fflush(stdout);
  });
  const std::string session = setup + "position startpos\ngo depth 4\n";
  if (write(commands[1], session.data(), session.size()) != static_cast<ssize_t>(session.size())) ADD_FAILURE();
  std::string out;
  char buffer[4096];
  while (out.find("bestmove") == std::string::npos || out.back() != '\n') {
    const ssize_t n = read(answers[0], buffer, sizeof buffer);
    if (n <= 0) break;
    out.append(buffer, static_cast<size_t>(n));
  }
  if (write(commands[1], "quit\n", 5) != 5) ADD_FAILURE();
  engine.join();
  std::fflush(stdout);
  dup2(saved_stdout, 1);
  close(saved_stdout);
  close(commands[1]);
  close(answers[0]);
  std::fclose(in);

  // "info depth D ... score cp X nodes N ...", then "bestmove M ...".
  Report report;
  std::string best;
  std::istringstream lines(out);
  for (std::string text; std::getline(lines, text);) {
    std::istringstream words(text);
    std::string word, kind;
    int depth = -1, cp = 0;
    long nodes = -1;
    words >> word;
    if (word == "bestmove") words >> best;
    if (word != "info") continue;
    while (words >> word) {
      if (word == "depth") words >> depth;
      if (word == "score") words >> kind >> cp;
      if (word == "nodes") words >> nodes;
    }
    if (depth > 0 && kind == "cp" && nodes >= 0) report.emplace_back(depth, cp, nodes);
  }
  return {report, best};
}

TEST(UciFirstSearch, IsTheConsolesTestWithTheConsolesTable) {
  struct Variant { const char* console; const char* uci; };
  const std::string classic = "setoption name Search value classic\n";
  for (const Variant& v : {Variant{"", ""}, Variant{"variant knightmate\n", "setoption name UCI_Variant value knightmate\n"}}) {
    std::pair<Report, std::string> console, uci;
    for (int attempt = 0; attempt < 10; attempt++) {
      const std::time_t before = std::time(nullptr);
      console = console_test(v.console);
      uci = uci_search(classic + v.uci);
      if (std::time(nullptr) == before) break;  // both seeded in the same second
    }
    ASSERT_EQ(console.first.size(), 4u) << v.console;
    EXPECT_EQ(uci.first, console.first) << v.console;
    EXPECT_EQ(uci.second, console.second) << v.console;
  }
}

}  // namespace
}  // namespace tobrik
