#!/usr/bin/env python3
"""A scripted engine, UCI or xboard, that knows no chess: it plays the moves of its list for
its colour in order and, when they run out, does what --then says:

    illegal  plays a1a1
    crash    exits with status 3 in place of moving
    hang     never answers again, not even a stop or a ?
    slow     moves (d1d3 or d8d6) only when told to move at once (UCI stop, xboard ?)

With --mute it never answers the handshake.

    fake_engine.py uci|xboard [--white M,M,...] [--black M,M,...] [--then ACTION] [--mute]
"""

import argparse
import sys


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("protocol", choices=["uci", "xboard"])
    parser.add_argument("--white", default="e2e4")
    parser.add_argument("--black", default="e7e5")
    parser.add_argument("--then", choices=["illegal", "crash", "hang", "slow"], default="illegal")
    parser.add_argument("--mute", action="store_true")
    args = parser.parse_args()
    script = {0: args.white.split(","), 1: args.black.split(",")}
    played = {0: 0, 1: 0}
    plies = 0           # the plies of the game so far (xboard: counted from the moves)
    colour = None       # xboard: the colour it plays once told to go
    waiting = False     # thinking, for the slow one: the next move waits for stop or ?
    hung = False        # the hanging one, once its script ran out

    def say(line):
        sys.stdout.write(line + "\n")
        sys.stdout.flush()

    def next_move(side):
        """The move to play now, or None when the script ran out (--then acts)."""
        nonlocal waiting, hung
        moves = script[side]
        if played[side] < len(moves):
            played[side] += 1
            return moves[played[side] - 1]
        if args.then == "illegal":
            return "a1a1"
        if args.then == "crash":
            sys.exit(3)
        waiting = args.then == "slow"
        hung = args.then == "hang"
        return None

    def answer(move):
        if move is not None:
            say(f"bestmove {move}" if args.protocol == "uci" else f"move {move}")

    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        command = words[0]
        if command == "quit":
            return
        if args.mute or hung:
            continue
        if args.protocol == "uci":
            if command == "uci":
                say("id name fake")
                say("uciok")
            elif command == "isready":
                say("readyok")
            elif command == "position":
                plies = len(words) - 3 if "moves" in words else 0
            elif command == "go":
                answer(next_move(plies % 2))
            elif command == "stop" and waiting:
                waiting = False
                answer("d1d3" if plies % 2 == 0 else "d8d6")
        else:
            if command == "protover":
                say("feature ping=1 setboard=0 usermove=0 myname=\"fake\" done=1")
            elif command == "ping":
                say(f"pong {words[1]}")
            elif command == "new":
                plies, colour = 0, None
            elif command == "force":
                colour = None
            elif command == "go":
                colour = plies % 2
                move = next_move(colour)
                if move is not None:
                    plies += 1
                answer(move)
            elif command == "?" and waiting:
                waiting = False
                plies += 1
                answer("d1d3" if colour == 0 else "d8d6")
            elif len(command) in (4, 5) and command[0] in "abcdefgh" and command[1].isdigit():
                plies += 1
                if colour is not None and plies % 2 == colour:
                    move = next_move(colour)
                    if move is not None:
                        plies += 1
                    answer(move)


if __name__ == "__main__":
    main()
