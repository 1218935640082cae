#!/usr/bin/env python3
"""Commands that come while a search runs: they leave it running.

Usage: during_search.py TOBRIK_UCI

During "go infinite" (and "go ponder") the commands position, ucinewgame, UCI_Variant and the
setoptions that remake the table or the searches (Hash, Clear Hash, Threads, Search,
UCI_LimitStrength) bring no bestmove: none comes in half a second, "isready" is still answered at once, and
"stop" brings exactly one. Then each has taken effect: the next search is the one a program
that got the same commands while idle makes (under a frozen clock), or searches the new
position; with Threads 2 the helpers' nodes count. A search that ends by itself still
answers, and "quit" still ends the program.
"""
import os
import re
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from uci_client import FROZEN, Engine  # noqa: E402

results = []
MIDDLE = "fen r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP1B1PPP/R2QKB1R w KQ - 0 8"
MATE_IN_ONE = "fen 6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1"   # a1a8 mates
START_MOVES = {f + "2" + f + r for f in "abcdefgh" for r in "34"} | {"b1a3", "b1c3", "g1f3", "g1h3"}


def check(name, condition, detail=""):
    results.append(bool(condition))
    print("%s %s%s" % ("ok  " if condition else "FAIL", name, "" if condition else ": " + str(detail)))
    sys.stdout.flush()


def start(binary):
    e = Engine(FROZEN + [binary])
    e.send("uci")
    e.expect("uciok")
    return e


def search(e, position, go):
    """The lines of a search with the clock's readings left out, and its move."""
    e.send("position " + position)
    e.send("go " + go)
    _, seen, m = e.expect(r"bestmove (\S+).*", 120)
    lines = [re.sub(r" (nps|time) \d+", "", l) for l in seen[:-1] if l.startswith("info depth")]
    return lines, m[1]


def nodes(lines):
    return int(re.search(r" nodes (\d+)", lines[-1])[1]) if lines else -1


def during(e, label, commands, go="infinite"):
    """Sends the commands during a search of the start position; checks that it runs on and
    answers stop once, with a move of its own root."""
    e.send("position startpos")
    e.send("go " + go)
    time.sleep(0.3)
    for c in commands:
        e.send(c)
    early = e.quiet(0.5)
    e.send("isready")
    _, seen, _ = e.expect("readyok", 30)
    before = early + seen
    check("%s: no bestmove before stop" % label, not any(l.startswith("bestmove") for l in before),
          [l for l in before if not l.startswith("info")])
    e.send("stop")
    try:
        _, seen, m = e.expect(r"bestmove (\S+).*", 10)
        answer = m[0], m[1]
    except AssertionError as error:
        answer = str(error), None
    late = e.quiet(0.3)
    check("%s: stop brings one bestmove, a move of the searched root" % label,
          answer[1] in START_MOVES and not any(l.startswith("bestmove") for l in late), repr((answer[0], late)))


# Each case: the commands sent during the search, then the search that shows they took effect.
CASES = [
    ("ucinewgame", ["ucinewgame"], (MIDDLE, "depth 8")),
    ("Hash, Clear Hash", ["setoption name Hash value 1", "setoption name Clear Hash", "ucinewgame"],
     (MIDDLE, "depth 12")),
    ("Search", ["setoption name Search value classic", "ucinewgame"], (MIDDLE, "depth 8")),
    ("UCI_LimitStrength", ["setoption name UCI_LimitStrength value true", "setoption name UCI_Elo value 1200",
                           "ucinewgame"], (MIDDLE, "depth 6")),
]


def main():
    binary = sys.argv[1]
    for label, commands, (position, go) in CASES:
        ref = start(binary)
        for c in commands:
            ref.send(c)
        expected = search(ref, position, go)
        ref.close()
        e = start(binary)
        during(e, label, commands)
        got = search(e, position, go)
        check("%s: taken after the search, as an idle program takes it" % label, got == expected,
              "%r / %r" % (got[0][-1:], expected[0][-1:]))
        e.close()

    # One program: position, Threads, while searching and while pondering; a search that ends
    # by itself; quit.
    e = start(binary)
    one = search(e, MIDDLE, "depth 10")
    during(e, "position", ["position " + MATE_IN_ONE])
    e.send("go depth 1")
    _, _, m = e.expect(r"bestmove (\S+).*", 30)
    check("position: the next go searches the new position", m[1] == "a1a8", m[0])
    # Knightmate's start: 16 pawn moves and 2 knight jumps of the king (chess has 20 moves).
    during(e, "UCI_Variant", ["setoption name UCI_Variant value knightmate", "position startpos"])
    e.send("go perft 1")
    _, _, m = e.expect(r"Nodes searched: (\d+)", 30)
    check("UCI_Variant: the next go searches the new variant", m[1] == "18", m[0])
    e.send("setoption name UCI_Variant value chess")
    during(e, "Threads", ["setoption name Threads value 2", "ucinewgame"])
    two = search(e, MIDDLE, "depth 10")
    check("Threads: the helpers' nodes count after the search", nodes(two[0]) != nodes(one[0]),
          (nodes(two[0]), nodes(one[0])))
    during(e, "go ponder", ["setoption name Threads value 1", "ucinewgame", "setoption name Hash value 16"],
           "ponder")
    check("go ponder: the options taken after it", search(e, MIDDLE, "depth 10") == one)
    e.send("position " + MIDDLE)
    e.send("go depth 10")
    e.send("ucinewgame")
    _, _, m = e.expect(r"bestmove (\S+).*", 60)
    check("a search that ends by itself answers", m[1] != "0000", m[0])
    check("... and the ucinewgame sent during it is taken", search(e, MIDDLE, "depth 10") == one)
    e.send("position startpos")
    e.send("go infinite")
    e.send("setoption name Threads value 2")
    sent = time.monotonic()
    e.send("quit")
    try:
        e.proc.wait(timeout=10)
        ended = e.proc.returncode == 0
    except Exception:
        ended = False
        e.proc.kill()
    check("quit during a search with commands held ends the program", ended, time.monotonic() - sent)

    failed = results.count(False)
    print("%d passed, %d failed" % (len(results) - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
