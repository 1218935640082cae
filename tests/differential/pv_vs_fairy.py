#!/usr/bin/env python3
"""Every line of play that tobrik prints can be played: replayed through fairy-stockfish.

Positions come from random games walked by Debian's fairy-stockfish (from a fixed seed).
tobrik searches each one with "test DEPTH" in one session, so that the transposition table
carries entries from one search into the next, as it does in a game; once at the console
and once in xboard mode, the computer playing neither side. Every search line it prints is taken apart, and its line of play
is replayed move by move with fairy-stockfish's "position ... moves ..." and "go perft 1":
each move must be one of the legal moves of the position it stands in.

    pv_vs_fairy.py --tobrik build/tobrik [--variant normal|knightmate] [--positions N]
                   [--depth D] [--seed S]
"""
import argparse
import os
import random
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from perft_vs_fairy import ENGINE, Fairy, walk  # noqa: E402

CONSOLE_LINE = re.compile(r"^(\d+) ([+-]\d+\.\d\d) (\d+) (\d+)  ?(.*)$")
XBOARD_LINE = re.compile(r"^(\d+) (-?\d+) (\d+) (\d+)  ?(.*)$")


def session(tobrik, fens, depth, knightmate, xboard):
    """The search lines of one tobrik session over all positions: (fen, moves) pairs."""
    lines = []
    if xboard:
        lines += ["xboard", "protover 2", "new", "force"]
        if knightmate:
            lines.append("variant knightmate")
        setup = "setboard"
    else:
        lines.append("force")
        if knightmate:
            lines.append("variant knightmate")
        setup = "fen"
    # "ping" marks where the lines of each position begin.
    lines += [f"{setup} {fen}\nping {i}\ntest {depth}" for i, fen in enumerate(fens)]
    lines.append("quit")
    out = subprocess.run([tobrik], input="\n".join(lines) + "\n", capture_output=True,
                         text=True, timeout=3600).stdout
    pattern = XBOARD_LINE if xboard else CONSOLE_LINE
    found, index = [], None
    for text in out.replace("tobrik> ", "").split("\n"):
        if text.startswith("pong "):
            index = int(text[5:])
            continue
        m = pattern.match(text)
        if not m or index is None:
            continue
        moves = [mv.replace("=", "").lower() for mv in m.group(5).split()]
        found.append((fens[index], moves, text))
    return found


def first_unplayable(fairy, fen, moves):
    """The index of the first move that is not legal where it stands, or None."""
    for i, move in enumerate(moves):
        fairy.send(f"position fen {fen}" + (" moves " + " ".join(moves[:i]) if i else ""))
        if move not in fairy.divide(1):
            return i
    return None


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawTextHelpFormatter)
    ap.add_argument("--tobrik", required=True, help="path of the tobrik program")
    ap.add_argument("--variant", choices=["normal", "knightmate"], default="normal")
    ap.add_argument("--positions", type=int, default=150)
    ap.add_argument("--depth", type=int, default=5)
    ap.add_argument("--seed", type=int, default=20261224)
    ap.add_argument("--engine", default=ENGINE)
    args = ap.parse_args()
    knightmate = args.variant == "knightmate"
    start = time.monotonic()

    fairy = Fairy(args.engine, args.variant)
    positions = walk(fairy, random.Random(f"{args.seed}/{args.variant}"), args.positions, 1)
    fens = [fen for fen, _, _ in positions]

    failures, checked, searches, moves = 0, 0, 0, 0
    for xboard in (False, True):
        mode = "xboard mode" if xboard else "console"
        found = session(args.tobrik, fens, args.depth, knightmate, xboard)
        searches += len(fens)
        for fen, line, text in found:
            checked += 1
            moves += len(line)
            bad = first_unplayable(fairy, fen, line)
            if bad is None:
                continue
            failures += 1
            if failures <= 10:
                print(f"UNPLAYABLE ({args.variant}, {mode}): move {bad + 1} of the line cannot be played")
                print(f"  position: {fen}")
                print(f"  printed:  {text}")
    fairy.close()
    print(f"pv {args.variant}: {searches} searches at depth {args.depth} (console and xboard "
          f"mode), {checked} lines with {moves} moves replayed through fairy-stockfish in "
          f"{time.monotonic() - start:.1f} s, {failures} with a move that cannot be played")
    return 1 if failures or checked == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
