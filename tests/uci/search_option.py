#!/usr/bin/env python3
"""The UCI option Search: the modern search behind tobrik-uci (its default), and the classic
one back.

Usage: search_option.py TOBRIK_UCI

It checks the option's listing and refusals; with the modern search, the default, mates at
their exact distance in both variants with lines that fairy-stockfish finds legal and ending
in mate, MultiPV, searchmoves, a node limit (whose stopped iteration reports a score of its
own), ponder and threads; a single legal move searched as deep as asked, by both searches,
and played at once on a clock; and that Search classic, after ucinewgame, searches node for node
as a program that chose it first and never left it.
"""
import re
import subprocess
import sys

sys.path.insert(0, __import__("os").path.dirname(__file__))
from uci_client import Judge, open_engine  # noqa: E402

results = []


def check(name, condition, detail=""):
    results.append(bool(condition))
    print("%s %s%s" % ("ok  " if condition else "FAIL", name, "" if condition else ": " + str(detail)))


def go(e, position, go_text, timeout=60.0):
    """The info lines and the bestmove line of one search."""
    e.send("position " + position)
    e.send(go_text)
    _, seen, m = e.expect(r"bestmove (\S+)( ponder (\S+))?", timeout)
    return [l for l in seen if l.startswith("info depth")], m[1]


def last_pv(infos):
    lines = [l for l in infos if " pv " in l]
    return lines[-1].split(" pv ")[1].split() if lines else []


def nodes_of(line):
    return int(re.search(r" nodes (\d+)", line)[1])


MATES = [
    ("chess", "fen kbK5/pp6/1P6/8/8/8/8/R7 w - - 0 1", 2),
    ("chess", "fen 2r3k1/p4p2/3Rp2p/1p2P1pK/8/1P4P1/P3Q2P/1q6 b - - 0 1", 3),
    ("chess", "fen kbK5/pp6/RP6/8/8/8/8/8 b - - 0 1", -1),
    ("knightmate", "fen 4R2R/4Q3/8/8/8/2p4K/5P2/1k6 w - - 0 1", 2),
    ("knightmate", "fen 2B5/8/8/8/4k3/2Q5/5r2/2K5 w - - 0 1", 4),
]

# Positions with a single legal move: (variant, position, the move, its mate score or None).
SINGLE_REPLIES = [
    ("chess", "fen 7k/8/6K1/8/8/8/8/R7 b - - 0 1", "h8g8", -1),
    ("chess", "fen r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 1 1 moves d5f6", "g7f6", -1),
    ("knightmate", "fen k7/8/8/8/8/8/R7/2R4K b - - 0 1", "a8b6", None),
]


def main():
    binary = sys.argv[1]
    # Under a frozen clock: the classic search's noise is seeded from the calendar's second at
    # each ucinewgame, and the searches to compare must have the same seed.
    e = open_engine(binary, search="classic", frozen=True)
    check("the option is listed", "option name Search type combo default modern var modern var classic" in e.listing,
          [l for l in e.listing if "Search" in l])
    for value, answer in (("fast", "info string Search is classic or modern, not fast: it stays as it was"),
                          ("", "info string Search is classic or modern, not nothing: it stays as it was")):
        e.send("setoption name Search" + (" value " + value if value else ""))
        _, seen, _ = e.expect(re.escape(answer))
        check("refuses %r" % value, seen[-1] == answer)
    # The classic search as a program that never left it: node for node.
    infos, _ = go(e, "startpos moves e2e4", "go depth 5")
    classic_nodes = [nodes_of(l) for l in infos]
    e.send("setoption name Search value modern")
    go(e, "startpos moves e2e4", "go depth 8")
    e.send("setoption name Search value Classic")
    e.send("ucinewgame")
    infos, _ = go(e, "startpos moves e2e4", "go depth 5")
    check("classic again searches as before", [nodes_of(l) for l in infos] == classic_nodes,
          (classic_nodes, [nodes_of(l) for l in infos]))
    e.close()

    judges = {}
    for variant, position, mate in MATES:
        judge = judges.setdefault(variant, Judge(variant))
        e = open_engine(binary, variant)
        infos, best = go(e, position, "go depth 12")
        last = infos[-1]
        pv = last_pv(infos)
        check("%s %s: score mate %d" % (variant, position, mate), " score mate %d " % mate in last, last)
        check("%s %s: the line is legal" % (variant, position), judge.illegal_step(position, pv) is None,
              (pv, judge.illegal_step(position, pv)))
        moves = len(pv)
        check("%s %s: the line ends in mate" % (variant, position),
              moves == (2 * mate - 1 if mate > 0 else -2 * mate) and
              not judge.legal_moves(position + " moves " + " ".join(pv)), pv)
        check("%s %s: bestmove is the line's first" % (variant, position), pv and best == pv[0], (best, pv))
        # No iteration after the first that sees the mate sees it further away.
        seen = [int(re.search(r" score mate (-?\d+)", l)[1]) for l in infos if " score mate " in l]
        check("%s %s: the mate never moves away" % (variant, position),
              all(abs(b) <= abs(a) for a, b in zip(seen, seen[1:])), seen)
        e.close()

    # A single legal move is searched as deep as asked, and played after the first iteration
    # only on a game clock; by both searches.
    for search in ("modern", "classic"):
        for variant, position, move, mate in SINGLE_REPLIES:
            name = "%s, %s %s" % (search, variant, position)
            e = open_engine(binary, variant, search)
            infos, best = go(e, position, "go depth 6")
            depths = [int(l.split()[2]) for l in infos if " pv " in l]
            check(name + ": go depth 6 searches depths 1 to 6", depths == list(range(1, 7)) and best == move,
                  (depths, best))
            if mate is not None:
                check(name + ": score mate %d" % mate, " score mate %d " % mate in infos[-1], infos[-1])
            infos, best = go(e, position, "go wtime 10000 btime 10000")
            depths = [int(l.split()[2]) for l in infos if " pv " in l]
            check(name + ": on a clock, the first iteration only", set(depths) <= {1} and best == move,
                  (depths, best))
            e.close()

    e = open_engine(binary)
    judge = judges["chess"]
    e.send("setoption name MultiPV value 3")
    infos, best = go(e, "startpos", "go depth 7")
    at_7 = [l for l in infos if l.startswith("info depth 7 ")]
    firsts = [l.split(" pv ")[1].split()[0] for l in at_7]
    check("MultiPV 3: three lines of different moves", len(at_7) == 3 and len(set(firsts)) == 3, at_7)
    check("MultiPV 3: bestmove is the first line's", firsts and best == firsts[0], (best, firsts))
    e.send("setoption name MultiPV value 1")
    infos, best = go(e, "startpos", "go depth 6 searchmoves a2a3 h2h3")
    check("searchmoves", best in ("a2a3", "h2h3"), best)
    infos, best = go(e, "startpos moves d2d4", "go nodes 3000")
    check("a node limit holds", nodes_of(infos[-1]) <= 3000, infos[-1])
    # Stopped by a node limit in the search again of a window that failed high: the score the
    # best move raised the window with, not the window's floor (once "score mate 1000").
    for position, nodes in (("fen r1b1kbnr/pppp1pp1/8/4pP1p/3n3q/1PP4N/P2PP1PP/RNBQKB1R w KQkq - 1 6", 3000),
                            ("fen rnbqkbnr/pp2pppp/2pp4/8/4P2P/2NP4/PPP1NPP1/R1BQKB1R b KQkq - 1 5", 300)):
        e.send("ucinewgame")
        infos, best = go(e, position, "go nodes %d" % nodes)
        check("stopped at %d nodes: a score of its own" % nodes, " score cp " in infos[-1], infos[-1])
    e.send("position startpos moves e2e4")
    e.send("go ponder wtime 3000 btime 3000")
    e.quiet(0.3)
    e.send("ponderhit")
    _, seen, m = e.expect(r"bestmove (\S+)( ponder (\S+))?", 30)
    check("ponderhit: a legal move", m[1] in judge.legal_moves("startpos moves e2e4"), m[1])
    e.send("setoption name Threads value 3")
    infos, best = go(e, "startpos moves e2e4 c7c5", "go movetime 500")
    check("three threads: a legal move and a legal line", best in judge.legal_moves("startpos moves e2e4 c7c5") and
          judge.illegal_step("startpos moves e2e4 c7c5", last_pv(infos)) is None, (best, last_pv(infos)))
    check("the engine ends cleanly", e.close() == 0)
    for j in judges.values():
        j.engine.close()
    print("%d of %d checks passed" % (sum(results), len(results)))
    sys.exit(0 if all(results) else 1)


if __name__ == "__main__":
    main()
