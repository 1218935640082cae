#!/usr/bin/env python3
"""Move generation checked against an independent engine on positions from random games.

Debian's fairy-stockfish walks random games (random legal moves, from a few plies to well
over a hundred, from a fixed seed); at every position reached, the perft count of
tobrik-perft must equal fairy-stockfish's own ("go perft"). A mismatch prints the position
and the first root move whose count differs (by --divide).

    perft_vs_fairy.py --perft build/tobrik-perft [--variant normal|knightmate]
                      [--positions N] [--depth D] [--seed S] [--long] [--jobs J]

By default 1000 positions at depth 3; --long compares 3000 positions at depth 4 (unless
--positions or --depth say otherwise).
"""
import argparse
import concurrent.futures
import os
import random
import subprocess
import sys
import time

ENGINE = "/usr/games/fairy-stockfish"


class Fairy:
    """One fairy-stockfish process, kept open for the whole run."""

    def __init__(self, path, variant):
        self.p = subprocess.Popen([path], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  text=True, bufsize=1)
        self.send("uci")
        self.until(lambda l: l == "uciok")
        if variant != "normal":
            self.send(f"setoption name UCI_Variant value {variant}")
        self.send("isready")
        self.until(lambda l: l == "readyok")

    def send(self, line):
        self.p.stdin.write(line + "\n")
        self.p.stdin.flush()

    def until(self, done):
        lines = []
        while True:
            line = self.p.stdout.readline()
            if not line:
                raise RuntimeError("fairy-stockfish ended unexpectedly")
            line = line.strip()
            lines.append(line)
            if done(line):
                return lines

    def position(self, moves):
        """The FEN of the position after the moves from the start, and its divide at depth."""
        self.send("position startpos" + (" moves " + " ".join(moves) if moves else ""))
        self.send("d")
        lines = self.until(lambda l: l.startswith("Checkers:"))  # the last line of "d"
        return next(l for l in lines if l.startswith("Fen: "))[len("Fen: "):]

    def divide(self, depth):
        self.send(f"go perft {depth}")
        counts = {}
        for line in self.until(lambda l: l.startswith("Nodes searched")):
            if ": " in line and not line.startswith("Nodes searched"):
                move, n = line.split(": ")
                counts[move] = int(n)
        return counts

    def close(self):
        self.send("quit")
        self.p.wait(timeout=10)


def tobrik_perft(perft, knightmate, depth, fen, divide=False):
    cmd = [perft] + (["--knightmate"] if knightmate else []) + (["--divide"] if divide else [])
    out = subprocess.run(cmd + [str(depth), fen], capture_output=True, text=True, timeout=3600)
    if out.returncode != 0:
        raise RuntimeError(f"tobrik-perft failed ({out.returncode}) on {fen}: {out.stderr}")
    lines = out.stdout.split("\n")
    lines = [l for l in lines if l]
    if not divide:
        return int(lines[-1])
    counts = {}
    for line in lines[:-1]:
        move, n = line.split()
        counts[move.replace("=", "").lower()] = int(n)
    return counts


def walk(fairy, rng, want, depth):
    """Positions of random games, each with fairy-stockfish's divide; no position twice."""
    seen, positions = set(), []
    while len(positions) < want:
        length = rng.choice([rng.randint(2, 20), rng.randint(20, 80), rng.randint(80, 180)])
        moves = []
        for _ in range(length + 1):
            fen = fairy.position(moves)
            key = " ".join(fen.split()[:4])
            counts = fairy.divide(depth)
            if key not in seen:
                seen.add(key)
                positions.append((fen, counts, list(moves)))
                if len(positions) >= want:
                    break
            if not counts:
                break  # mate or stalemate
            moves.append(rng.choice(sorted(counts)))
    return positions


def first_difference(ours, theirs):
    for move in sorted(set(ours) | set(theirs)):
        a, b = ours.get(move), theirs.get(move)
        if a != b:
            return (f"root move {move}: tobrik {a if a is not None else 'does not generate it'}, "
                    f"fairy-stockfish {b if b is not None else 'does not generate it'}")
    return "the root moves agree; the totals differ"


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawTextHelpFormatter)
    ap.add_argument("--perft", required=True, help="path of tobrik-perft")
    ap.add_argument("--variant", choices=["normal", "knightmate"], default="normal")
    ap.add_argument("--positions", type=int)
    ap.add_argument("--depth", type=int)
    ap.add_argument("--seed", type=int, default=20260101)
    ap.add_argument("--long", action="store_true", help="3000 positions at depth 4")
    ap.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    ap.add_argument("--engine", default=ENGINE)
    args = ap.parse_args()
    want = args.positions or (3000 if args.long else 1000)
    depth = args.depth or (4 if args.long else 3)
    knightmate = args.variant == "knightmate"

    start = time.monotonic()
    rng = random.Random(f"{args.seed}/{args.variant}")
    fairy = Fairy(args.engine, args.variant)
    positions = walk(fairy, rng, want, depth)
    fairy.close()

    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        ours = list(pool.map(lambda p: tobrik_perft(args.perft, knightmate, depth, p[0]), positions))

    mismatches = 0
    for (fen, counts, moves), n in zip(positions, ours):
        theirs = sum(counts.values())
        if n == theirs:
            continue
        mismatches += 1
        if mismatches <= 10:
            divide = tobrik_perft(args.perft, knightmate, depth, fen, divide=True)
            print(f"MISMATCH {args.variant} perft {depth}: tobrik {n}, fairy-stockfish {theirs}")
            print(f"  position: {fen}")
            print(f"  reached by: {' '.join(moves) or '(the start position)'}")
            print(f"  first difference: {first_difference(divide, counts)}")
    elapsed = time.monotonic() - start
    print(f"perft {args.variant} depth {depth}: {len(positions)} positions compared with "
          f"fairy-stockfish in {elapsed:.1f} s, {mismatches} mismatches")
    return 1 if mismatches else 0


if __name__ == "__main__":
    sys.exit(main())
