#!/usr/bin/env python3
"""The levels: UCI_LimitStrength and UCI_Elo over the protocol.

Usage: levels.py TOBRIK_UCI

It checks the options' listing and refusals; at a handful of ratings across the span, in both
variants, a few moves of a game under a clock, each legal as fairy-stockfish judges it and
each within the time full strength would take (the clock's hard limit); that the GUI sees the
lines it asked for, not the level's; that the node budget grows with the rating; that a level
plays the same game again from the same seed (a frozen clock); and that the levels leave the
classic search as it was when they are turned off.
"""
import re
import sys

sys.path.insert(0, __import__("os").path.dirname(__file__))
from uci_client import Judge, open_engine  # noqa: E402

results = []
RATINGS = [800, 1000, 1400, 1800, 2000, 2200]
# A move of the clock below plans at most an eighth of what is left: the search's own
# report of its time stays within that, and the answer comes long before the generous wait.
CLOCK_MS = 16000


def check(name, condition, detail=""):
    results.append(bool(condition))
    print("%s %s%s" % ("ok  " if condition else "FAIL", name, "" if condition else ": " + str(detail)))


def go(e, position, go_text, timeout=60.0):
    """The info lines and the bestmove of one search."""
    e.send("position " + position)
    e.send(go_text)
    _, seen, m = e.expect(r"bestmove (\S+)( ponder (\S+))?", timeout)
    return [l for l in seen if l.startswith("info")], m[1]


def field(line, name):
    m = re.search(r" %s (\d+)" % name, line)
    return int(m[1]) if m else None


def play(e, variant, plies, go_text):
    """The level plays both sides for a few plies from the start; the moves and infos."""
    start_fen = {"chess": "startpos",
                 "knightmate": "fen rmbqkbmr/pppppppp/8/8/8/8/PPPPPPPP/RMBQKBMR w KQkq - 0 1"}[variant]
    moves, infos = [], []
    for _ in range(plies):
        position = start_fen + (" moves " + " ".join(moves) if moves else "")
        seen, best = go(e, position, go_text)
        infos.append(seen)
        moves.append(best)
    return start_fen, moves, infos


def main():
    binary = sys.argv[1]
    e = open_engine(binary)
    check("UCI_LimitStrength is listed", "option name UCI_LimitStrength type check default false" in e.listing,
          [l for l in e.listing if "UCI_" in l])
    check("UCI_Elo is listed", "option name UCI_Elo type spin default 1600 min 800 max 2200" in e.listing,
          [l for l in e.listing if "UCI_" in l])
    for option, value, answer in (
            ("UCI_Elo", "799", "UCI_Elo takes a whole number from 800 to 2200, not 799: it stays as it was"),
            ("UCI_Elo", "2201", "UCI_Elo takes a whole number from 800 to 2200, not 2201: it stays as it was"),
            ("UCI_Elo", "", "UCI_Elo takes a whole number from 800 to 2200, not nothing: it stays as it was"),
            ("UCI_LimitStrength", "yes", "UCI_LimitStrength is true or false, not yes: it stays as it was")):
        e.send("setoption name %s%s" % (option, " value " + value if value else ""))
        _, seen, _ = e.expect(re.escape("info string " + answer))
        check("refuses %s %r" % (option, value), seen[-1] == "info string " + answer)
    e.close()

    # Every level plays legal moves in both variants, within the time full strength takes.
    go_text = "go wtime %d btime %d winc 80 binc 80" % (CLOCK_MS, CLOCK_MS)
    for variant in ("chess", "knightmate"):
        judge = Judge(variant)
        for elo in RATINGS:
            e = open_engine(binary, variant, elo=elo)
            start_fen, moves, infos = play(e, variant, 6, go_text)
            bad = judge.illegal_step(start_fen, moves)
            check("%s at %d: legal moves %s" % (variant, elo, " ".join(moves)), bad is None, bad)
            times = [field(l, "time") for seen in infos for l in seen if field(l, "time") is not None]
            check("%s at %d: within the clock's hard limit" % (variant, elo),
                  times and max(times) <= CLOCK_MS // 8, max(times or [None]))
            e.close()
        judge.engine.close()

    # The GUI's MultiPV, not the level's lines: one line, or the two asked for.
    e = open_engine(binary, elo=1000)
    infos, _ = go(e, "startpos moves e2e4", "go movetime 60000")
    check("MultiPV 1 at a level: one line", {field(l, "multipv") for l in infos if " pv " in l} == {1},
          {field(l, "multipv") for l in infos if " pv " in l})
    e.send("setoption name MultiPV value 2")
    infos, _ = go(e, "startpos moves e2e4", "go movetime 60000")
    check("MultiPV 2 at a level: two lines", {field(l, "multipv") for l in infos if " pv " in l} == {1, 2},
          {field(l, "multipv") for l in infos if " pv " in l})
    e.close()

    # The node budget ends the search (long before the time) and grows with the rating.
    budgets = []
    for elo in (800, 1400, 1800, 2100):
        e = open_engine(binary, elo=elo)
        infos, _ = go(e, "startpos moves d2d4 d7d5", "go movetime 600000", timeout=300)
        budgets.append(max(field(l, "nodes") for l in infos if field(l, "nodes") is not None))
        e.close()
    check("the node budget grows with the rating", budgets == sorted(budgets) and len(set(budgets)) == 4, budgets)

    # The same seed, the same game: a frozen clock seeds both runs alike (and never runs out).
    games = []
    for _ in range(2):
        e = open_engine(binary, elo=1200, frozen=True)
        games.append(play(e, "chess", 8, "go movetime 600000")[1])
        e.close()
    check("a level plays the same game from the same seed", games[0] == games[1], games)

    # With Search classic the levels use the modern search; turned off, the classic search is
    # back node for node (a frozen clock: ucinewgame seeds the evaluation's noise from it).
    e = open_engine(binary, search="classic", frozen=True)
    infos, _ = go(e, "startpos moves e2e4", "go depth 4")
    classic_nodes = [field(l, "nodes") for l in infos if " pv " in l]
    e.send("setoption name UCI_LimitStrength value true")
    e.send("setoption name UCI_Elo value 1500")
    infos, best = go(e, "startpos moves e2e4", "go nodes 20000")
    check("a level with Search classic plays", re.fullmatch(r"[a-h][1-8][a-h][1-8]", best), best)
    e.send("setoption name UCI_LimitStrength value false")
    e.send("ucinewgame")
    infos, _ = go(e, "startpos moves e2e4", "go depth 4")
    check("classic again, node for node", [field(l, "nodes") for l in infos if " pv " in l] == classic_nodes,
          (classic_nodes, infos))
    e.close()

    print("%d of %d checks passed" % (sum(results), len(results)))
    return 0 if all(results) else 1


if __name__ == "__main__":
    sys.exit(main())
