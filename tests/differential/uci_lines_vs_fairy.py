#!/usr/bin/env python3
"""tobrik-uci shows whole lines of play, with one thread and with several.

Positions come from random games walked by Debian's fairy-stockfish (from a fixed seed).
tobrik-uci searches each one to a fixed depth (cycling through the depths given), in one
session per thread count, its table kept from search to search as in a game. The line of
the last iteration of each search (its "multipv 1" line) is replayed through
fairy-stockfish: every move must be legal where it stands. The median line must be at
least --min-median moves long, for each thread count.

    uci_lines_vs_fairy.py --uci build/tobrik-uci [--variant normal|knightmate]
                          [--positions N] [--depths 8,9,10] [--threads 1,4]
"""
import argparse
import os
import random
import re
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from perft_vs_fairy import ENGINE, Fairy, walk  # noqa: E402
from pv_vs_fairy import first_unplayable  # noqa: E402

INFO = re.compile(r"^info depth (\d+) .*?multipv 1 .* pv (.*)$")


def lines_of_session(uci, fens, depths, threads, knightmate):
    """The last iteration's line of each search: (fen, depth, moves)."""
    proc = subprocess.Popen([uci], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)

    def send(line):
        proc.stdin.write(line + "\n")
        proc.stdin.flush()

    send("uci")
    send("setoption name Threads value %d" % threads)
    if knightmate:
        send("setoption name UCI_Variant value knightmate")
    send("ucinewgame")
    found = []
    for i, fen in enumerate(fens):
        # Each search to its end before the next: a "go" during a search stops it.
        send("position fen " + fen)
        send("go depth %d" % depths[i % len(depths)])
        last = (0, [])
        for text in proc.stdout:
            m = INFO.match(text.rstrip("\n"))
            if m:
                last = (int(m.group(1)), m.group(2).split())
            elif text.startswith("bestmove"):
                break
        found.append((fen, last[0], last[1]))
    send("quit")
    proc.stdin.close()
    proc.wait(timeout=60)
    return found


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawTextHelpFormatter)
    ap.add_argument("--uci", required=True, help="path of the tobrik-uci program")
    ap.add_argument("--variant", choices=["normal", "knightmate"], default="normal")
    ap.add_argument("--positions", type=int, default=60)
    ap.add_argument("--depths", default="8,9,10")
    ap.add_argument("--threads", default="1,4")
    ap.add_argument("--min-median", type=float, default=6)
    ap.add_argument("--seed", type=int, default=20270104)
    ap.add_argument("--engine", default=ENGINE)
    args = ap.parse_args()
    depths = [int(d) for d in args.depths.split(",")]
    knightmate = args.variant == "knightmate"
    start = time.monotonic()

    fairy = Fairy(args.engine, args.variant)
    # Positions with a move to play (a mate or stalemate has no line).
    positions = walk(fairy, random.Random(f"{args.seed}/{args.variant}"), 2 * args.positions, 1)
    fens = [fen for fen, counts, _ in positions if counts][:args.positions]
    failed = False
    for threads in [int(t) for t in args.threads.split(",")]:
        found = lines_of_session(args.uci, fens, depths, threads, knightmate)
        lengths = [len(moves) for _, _, moves in found]
        bad = 0
        for fen, depth, moves in found:
            try:
                k = first_unplayable(fairy, fen, moves)
            except (BrokenPipeError, RuntimeError):
                print(f"fairy-stockfish failed on the line {' '.join(moves)} in {fen}")
                raise
            if k is not None:
                bad += 1
                if bad <= 5:
                    print(f"UNPLAYABLE: move {k + 1} of {' '.join(moves)} in {fen} (depth {depth})")
        median = statistics.median(lengths) if lengths else 0
        short = sum(1 for n in lengths if n < 3)
        print(f"uci lines {args.variant}, Threads {threads}: {len(found)} searches at depths "
              f"{args.depths}, median line {median} moves (shortest {min(lengths, default=0)}, "
              f"{short} below 3), {bad} with a move that cannot be played")
        if len(found) != len(fens) or bad or median < args.min_median:
            failed = True
    fairy.close()
    print(f"uci lines {args.variant}: {time.monotonic() - start:.1f} s")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
