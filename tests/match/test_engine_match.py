#!/usr/bin/env python3
"""Checks tools/engine-match: real games between fairymax (xboard), fairy-stockfish (UCI) and
tobrik-uci in both variants, every move of which is replayed here against fairy-stockfish,
and scripted fake engines whose illegal moves, crashes, hangs, slowness and silence the
runner must count, each as what it is.

    test_engine_match.py ENGINE_MATCH TOBRIK_UCI OUT_DIR

All matches run at once, each in its own directory under OUT_DIR.
"""

import json
import math
import os
import re
import shutil
import subprocess
import sys
import types

FAIRYMAX = "/usr/games/fairymax"
STOCKFISH = "/usr/games/fairy-stockfish"
FAKE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fake_engine.py")

failures = []   # (message, late): late when a busy machine's late answer can cause it


def check(condition, message, late=False):
    if not condition:
        failures.append((message, late))
    return condition


def load_runner(path):
    """The runner (a script without the .py ending) as a module."""
    module = types.ModuleType("engine_match")
    module.__file__ = path
    with open(path) as f:
        exec(compile(f.read(), path, "exec"), module.__dict__)
    return module


def fake(protocol, *args):
    return f"{protocol}:{FAKE} {protocol} " + " ".join(args)


# Each match: its name, its arguments after --out, and what its summary must show. "clean"
# is a list of engines that must have no time forfeit, illegal move or crash; "counts" maps
# an engine to the counts it must have; "comments" holds a pattern each game's termination
# comment must match; "pgn" patterns the games file must contain.
def matches(tobrik_uci):
    real = ["--engine", f"fairymax:xboard:{FAIRYMAX}", "--engine", f"sf:uci:{STOCKFISH}",
            "--tc", "40/0:04", "--games", "2", "--concurrency", "2", "--random-plies", "2",
            "--max-plies", "160", "--strict"]
    table = [
        ("normal", real + ["--ponder", "sf", "--seed", "7"],
         dict(games=2, clean=["fairymax", "sf"], replay=True, variant="normal")),
        ("knightmate", real + ["--variant", "knightmate", "--seed", "11"],
         dict(games=2, clean=["fairymax", "sf"], replay=True, variant="knightmate")),
    ]
    if tobrik_uci and os.access(tobrik_uci, os.X_OK):
        table.append(("tobrik", ["--engine", f"fairymax:xboard:{FAIRYMAX}",
                                 "--engine", f"tobrik:uci:{tobrik_uci}",
                                 "--option", "tobrik:Move Overhead=20",
                                 "--variant", "knightmate", "--tc", "40/0:04", "--games", "1",
                                 "--random-plies", "2", "--max-plies", "160", "--strict"],
                      dict(games=1, clean=["fairymax", "tobrik"], replay=True,
                           variant="knightmate",
                           log=[r"> tobrik: setoption name UCI_Variant value knightmate$",
                                r"> tobrik: setoption name Move Overhead value 20$"],
                           nolog=[r"has no option"])))
    quick = ["--tc", "40/0:01", "--timeout", "1", "--games", "2", "--concurrency", "2"]
    against_fairymax = ["--engine", f"fairymax:xboard:{FAIRYMAX}"] + quick
    # The queen's move d1d3 (d8d6) passes through its own pawn.
    table += [
        ("illegal", ["--engine", "fake:" + fake("uci", "--white", "e2e4,d1d3", "--black", "e7e5,d8d6")]
         + against_fairymax + ["--strict"],
         dict(games=2, counts={"fake": dict(illegal_moves=2, losses=2, crashes=0, time_forfeits=0)},
              comments=r"(White makes an illegal move: d1d3|Black makes an illegal move: d8d6)$",
              strict_status=1)),
        ("crash", ["--engine", "fake:" + fake("xboard", "--then", "crash")] + against_fairymax,
         dict(games=2, counts={"fake": dict(crashes=2, losses=2, illegal_moves=0, time_forfeits=0)},
              comments=r"(White|Black) engine exited with status 3$")),
        ("hang-uci", ["--engine", "fake:" + fake("uci", "--then", "hang")] + against_fairymax,
         dict(games=2, counts={"fake": dict(crashes=2, losses=2, time_forfeits=0)},
              comments=r"(White|Black) stopped answering")),
        ("hang-xboard", ["--engine", "fake:" + fake("xboard", "--then", "hang")] + against_fairymax,
         dict(games=2, counts={"fake": dict(crashes=2, losses=2, time_forfeits=0)},
              comments=r"(White|Black) stopped answering")),
        ("slow-uci", ["--engine", "fake:" + fake("uci", "--then", "slow")] + against_fairymax,
         dict(games=2, counts={"fake": dict(time_forfeits=2, losses=2, crashes=0, illegal_moves=0)},
              comments=r"(White|Black) loses on time", flag=True)),
        ("slow-xboard", ["--engine", "fake:" + fake("xboard", "--then", "slow")] + against_fairymax,
         dict(games=2, counts={"fake": dict(time_forfeits=2, losses=2, crashes=0, illegal_moves=0)},
              comments=r"(White|Black) loses on time")),
        ("mute", ["--engine", "fake:" + fake("uci", "--mute")] + against_fairymax,
         dict(games=2, counts={"fake": dict(crashes=2, losses=2),
                               "fairymax": dict(wins=2, crashes=0)},
              comments=r"(White|Black) engine did not answer while starting$")),
        # Fool's mate, xboard White against UCI Black.
        ("mate", ["--engine", "w:" + fake("xboard", "--white", "f2f3,g2g4"),
                  "--engine", "b:" + fake("uci", "--black", "e7e5,d8h4"), "--games", "1"],
         dict(games=1, counts={"b": dict(wins=1), "w": dict(losses=1, illegal_moves=0)},
              comments=r"Black mates$", pgn=[r"1\. f3 e5 2\. g4 Qh4# \{Black mates\} 0-1"])),
        # The start position a third time after eight plies; a fifth knight move of White's
        # would come too late. Two moves a second: each side's clock gains a second after its
        # second and fourth moves.
        ("repetition", ["--engine", "w:" + fake("uci", "--white", "g1f3,f3g1,g1f3,f3g1,g1f3"),
                        "--engine", "b:" + fake("xboard", "--black", "g8f6,f6g8,g8f6,f6g8"),
                        "--games", "1", "--tc", "2/0:01"],
         dict(games=1, counts={"w": dict(draws=1), "b": dict(draws=1)},
              comments=r"Draw by threefold repetition$", plies=8, clocks=True,
              log=[r"> b: level 2 0:01 0$"])),
        # Knightmate: the xboard engine promotes to the king-stepping piece as "n", which the
        # runner reads as "m" and passes on as "m"; Black, out of moves, then plays a1a1.
        ("promotion", ["--variant", "knightmate",
                       "--engine", "w:" + fake("xboard", "--white", "b2b4,b4b5,b5b6,b6a7,a7b8n"),
                       "--engine", "b:" + fake("uci", "--black", "h7h6,h6h5,h5h4,g7g6"),
                       "--games", "1"],
         dict(games=1, counts={"w": dict(wins=1, illegal_moves=0), "b": dict(illegal_moves=1)},
              comments=r"Black makes an illegal move: a1a1$",
              pgn=[r"5\. axb8=M", r'\[Variant "knightmate"\]'],
              log=[r"> b: position startpos moves .* a7b8m$"])),
    ]
    return table


class Replayer:
    """Our own fairy-stockfish, asked for the legal moves after each prefix of a game."""

    def __init__(self, variant):
        self.proc = subprocess.Popen([STOCKFISH], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     text=True, bufsize=1)
        self.send("uci")
        self.until("uciok")
        if variant == "knightmate":
            self.send("setoption name UCI_Variant value knightmate")

    def send(self, line):
        self.proc.stdin.write(line + "\n")
        self.proc.stdin.flush()

    def until(self, prefix):
        lines = []
        while True:
            line = self.proc.stdout.readline()
            if not line:
                raise RuntimeError("fairy-stockfish ended")
            line = line.strip()
            lines.append(line)
            if line.startswith(prefix):
                return lines

    def position(self, moves, start="startpos"):
        self.send(f"position {start}" + (" moves " + " ".join(moves) if moves else ""))
        self.send("go perft 1")
        legal = [l.split(":")[0] for l in self.until("Nodes searched")[:-1]
                 if re.match(r"[a-h][1-8][a-h][1-8][a-z]?: 1$", l)]
        self.send("d")
        self.send("isready")
        shown = self.until("readyok")
        fen = next(l[5:] for l in shown if l.startswith("Fen: "))
        checkers = next(l[9:] for l in shown if l.startswith("Checkers:")).strip()
        return legal, fen, bool(checkers)

    def close(self):
        self.send("quit")
        self.proc.wait(timeout=5)


def replay(name, game, variant, max_plies):
    """Every move legal, no position before the last one over, and the last one what the
    runner called it."""
    referee = Replayer(variant)
    moves = game["moves"]
    start = f"fen {game['start_fen']}" if game.get("start_fen") else "startpos"
    keys = {}
    try:
        for ply in range(len(moves) + 1):
            legal, fen, in_check = referee.position(moves[:ply], start)
            key = " ".join(fen.split()[:4])
            keys[key] = keys.get(key, 0) + 1
            if ply == len(moves):
                break
            if not check(moves[ply] in legal, f"{name}: game {game['round']} ply {ply + 1} "
                                              f"{moves[ply]} is not legal"):
                return
            check(legal, f"{name}: game {game['round']} goes on after ply {ply}, with no legal move")
    finally:
        referee.close()
    comment, result = game["comment"], game["result"]
    if comment.endswith("mates"):
        winner = "White" if fen.split()[1] == "b" else "Black"
        check(not legal and in_check and comment == f"{winner} mates"
              and result == ("1-0" if winner == "White" else "0-1"),
              f"{name}: game {game['round']} is no mate: {comment} {result}")
    elif comment == "Stalemate":
        check(not legal and not in_check and result == "1/2-1/2", f"{name}: no stalemate")
    elif "repetition" in comment:
        check(keys[key] == 3, f"{name}: game {game['round']} has no threefold repetition")
    elif "fifty" in comment:
        check(int(fen.split()[4]) >= 100, f"{name}: game {game['round']}: fifty moves not reached")
    elif "adjudication" in comment:
        check(len(moves) == max_plies, f"{name}: game {game['round']} adjudicated at {len(moves)}")
    elif "insufficient" in comment:
        check(not re.search(r"[pqrPQR]", fen.split()[0]), f"{name}: mating material left")
    else:
        check(False, f"{name}: game {game['round']} ended oddly: {comment}")


def check_match(name, args, expect, status, out, stdout):
    summary_path = os.path.join(out, "summary.json")
    if not check(os.path.exists(summary_path), f"{name}: no summary.json (status {status})\n{stdout}"):
        return
    with open(summary_path) as f:
        summary = json.load(f)
    with open(os.path.join(out, "games.pgn")) as f:
        pgn = f.read()
    games = summary["results"]
    check(status == expect.get("strict_status", 0), f"{name}: exit status {status}")
    check(summary["games"] == expect["games"] == len(games), f"{name}: {summary['games']} games")
    check(len(re.findall(r'^\[Event ', pgn, re.M)) == expect["games"], f"{name}: PGN game count")
    check(len(re.findall(r"^game \d+/\d+: ", stdout, re.M)) == expect["games"],
          f"{name}: a line per game")
    first, second = [a.split(":")[0] for a, b in zip(args[1:], args) if b == "--engine"]
    for game in games:
        check((game["white"], game["black"]) == ((first, second) if game["round"] % 2 else
                                                  (second, first)),
              f"{name}: colours of game {game['round']}")
        check(f"{{{game['comment']}}} {game['result']}" in pgn.replace("\n", " "),
              f"{name}: game {game['round']}'s termination comment is not in the PGN")
        if "comments" in expect:
            check(re.search(expect["comments"], game["comment"]),
                  f"{name}: game {game['round']} ended with {game['comment']!r}")
        if expect.get("flag"):
            # Out of time once the 50 ms of grace are over, and not much later.
            spent, clock = map(float, re.search(r"\(([\d.]+) s for a clock of ([\d.]+) s\)",
                                                game["comment"]).groups())
            check(0.049 <= spent - clock, f"{name}: flagged after {spent} s of {clock} s")
            check(spent - clock < 0.5, f"{name}: flagged after {spent} s of {clock} s", late=True)
        if "plies" in expect:
            check(game["plies"] == expect["plies"], f"{name}: {game['plies']} plies")
        if expect.get("replay"):
            replay(name, game, expect["variant"], 160)
    variant_tags = len(re.findall(r'^\[Variant "knightmate"\]', pgn, re.M))
    check(variant_tags == (expect["games"] if "knightmate" in args else 0),
          f"{name}: {variant_tags} Variant tags")
    engines = summary["engines"]
    for engine, stats in engines.items():
        check(stats["wins"] + stats["draws"] + stats["losses"] == stats["games"] == expect["games"],
              f"{name}: {engine}'s games do not add up: {stats}")
    for engine in expect.get("clean", []):
        stats = engines[engine]
        check(stats["time_forfeits"] == stats["illegal_moves"] == stats["crashes"] == 0,
              f"{name}: {engine} {stats}")
    for engine, counts in expect.get("counts", {}).items():
        for key, value in counts.items():
            check(engines[engine][key] == value,
                  f"{name}: {engine} {key} is {engines[engine][key]}, not {value}")
    for pattern in expect.get("pgn", []):
        check(re.search(pattern, pgn), f"{name}: {pattern!r} not in the PGN")
    logs = ""
    for log in sorted(os.listdir(os.path.join(out, "logs"))):
        with open(os.path.join(out, "logs", log)) as f:
            logs += f.read()
    for pattern in expect.get("log", []):
        check(re.search(pattern, logs, re.M), f"{name}: {pattern!r} not in the logs")
    if expect.get("clocks"):
        # White's go and Black's time before each of their four moves, in ms and cs. The
        # fake engines answer at once; the room below each value is for a busy machine.
        uci = [tuple(map(int, m)) for m in
               re.findall(r"> w: go wtime (\d+) btime (\d+) movestogo (\d+)$", logs, re.M)]
        xboard = [int(t) for t in re.findall(r"> b: time (\d+)$", logs, re.M)]
        check([m[2] for m in uci] == [2, 1, 2, 1], f"{name}: movestogo {uci}")
        check(len(uci) == 4 and uci[1][0] <= 1000 and 1000 < uci[2][0] <= 2000
              and 1000 < uci[2][1] <= 2000, f"{name}: White's go {uci}")
        check(len(uci) == 4 and 900 <= uci[1][0] and 1900 <= uci[2][0] and 1900 <= uci[2][1],
              f"{name}: White's go {uci}", late=True)
        check(len(xboard) == 4 and xboard[0] == 100 and 100 < xboard[2] <= 200,
              f"{name}: Black's time {xboard}")
        check(len(xboard) == 4 and 190 <= xboard[2], f"{name}: Black's time {xboard}", late=True)
    for pattern in expect.get("nolog", []):
        check(not re.search(pattern, logs, re.M), f"{name}: {pattern!r} in the logs")
    if "--ponder" in args:
        # Both ways a ponder ends: the expected move came, or another (and the search is
        # stopped, its move dropped).
        for word in ("go ponder", "ponderhit", "stop"):
            check(re.search(rf"> sf: {word}\b", logs), f"{name}: sf was never sent {word}")


def check_helpers(runner):
    for text, moves, base, increment, level in [
            ("40/1", 40, 60, 0, "level 40 1 0"), ("40/0:20", 40, 20, 0, "level 40 0:20 0"),
            ("40/2+0.5", 40, 120, 0.5, "level 40 2 0.5"), ("5+0.1", 0, 300, 0.1, "level 0 5 0.1"),
            ("0:30", 0, 30, 0, "level 0 0:30 0")]:
        tc = runner.TimeControl(text)
        check((tc.moves, tc.base, tc.increment, tc.xboard_level()) == (moves, base, increment, level),
              f"time control {text}: {tc.moves} {tc.base} {tc.increment} {tc.xboard_level()}")
    # A program is looked for in PATH, then in /usr/games (root's PATH lacks it).
    saved = os.environ.get("PATH", "")
    os.environ["PATH"] = "/usr/bin:/bin"
    try:
        check(runner.find_program("fairymax") == "/usr/games/fairymax", "fairymax not found outside PATH")
        check(runner.find_program("no-such-engine") is None, "a missing program found")
        check(runner.find_program("/no/such/engine") is None, "a missing path found")
    finally:
        os.environ["PATH"] = saved
    for bad in ("40/", "fast", "40/0"):
        try:
            runner.TimeControl(bad)
            check(False, f"time control {bad!r} accepted")
        except ValueError:
            pass
    for variant, placement, drawn in [
            ("normal", "8/8/4k3/8/8/3K4/8/8", True),
            ("normal", "8/8/4k3/8/8/3K4/8/6N1", True),
            ("normal", "8/8/4k3/8/8/3K4/8/5nN1", False),
            ("normal", "2b5/8/4k3/8/8/3K4/8/5B2", True),        # both bishops on light squares
            ("normal", "1b6/8/4k3/8/8/3K4/8/5B2", False),
            ("normal", "8/8/4k3/8/8/3K4/8/7R", False),
            ("normal", "8/8/4k3/8/8/3K4/7P/8", False),
            ("knightmate", "8/8/4k3/8/8/3K4/8/8", True),
            ("knightmate", "8/8/4k3/8/8/3K4/8/6M1", False),
            ("knightmate", "8/8/4k3/8/8/3K4/8/6B1", False)]:
        state = runner.State([], placement + " w - - 0 1", False)
        check(runner.insufficient_material(state, variant) == drawn,
              f"insufficient material {variant} {placement}: not {drawn}")
    referee = runner.Referee("normal", 10)
    knightmate = runner.Referee("knightmate", 10)
    try:
        for which, line, expected in [
                (referee, "e2e4 e7e5 b1c3 b8c6 g1e2", "Nge2"),
                (referee, "e2e4 e7e5 g1f3 b8c6 f1c4 g8f6 e1g1", "O-O"),
                (referee, "d2d4 d7d5 b1c3 b8c6 c1f4 c8f5 d1d2 d8d7 e1c1", "O-O-O"),
                (referee, "e2e4 f7f6 d1h5", "Qh5+"),
                (referee, "e2e4 d7d5 e4d5", "exd5"),
                (referee, "e2e4 a7a6 e4e5 d7d5 e5d6", "exd6"),
                (referee, "e2e4 a7a6 g1f3 a6a5 f3g5 b7b6 b1c3 b6b5 c3e2 c7c6 e2g1 c6c5 g1f3",
                 "N1f3"),                   # the other knight on g5
                (knightmate, "e1f3", "Kf3"),
                (knightmate, "g2g4 a7a6 f1h3 a6a5 g1g2 a5a4 e1g1", "O-O"),
                (knightmate, "c2c3 d7d5 b1c2", "Mc2")]:
            moves = line.split()
            before = which.examine(moves[:-1])
            after = which.examine(moves)
            got = runner.san(moves[-1], before, after)
            check(got == expected, f"SAN of {moves[-1]} after {' '.join(moves[:-1])}: {got}, not {expected}")
    finally:
        referee.close()
        knightmate.close()

OPENINGS = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))),
                        "tools", "openings")


def most_likely_log(counts, score):
    """The log-likelihood of the counts under the most likely pentanomial distribution with
    the mean score, by the dual route: the empirical log-likelihood less the largest value of
    the concave sum n_i ln(1 + l (x_i - score)), found by golden-section search over l."""
    d = [x - score for x in (0, 0.25, 0.5, 0.75, 1)]
    lo, hi = -1 / max(d) + 1e-12, -1 / min(d) - 1e-12
    g = lambda l: sum(n * math.log(1 + l * di) for n, di in zip(counts, d))
    ratio = (math.sqrt(5) - 1) / 2
    for _ in range(300):
        a, b = hi - ratio * (hi - lo), lo + ratio * (hi - lo)
        if g(a) < g(b):
            lo = a
        else:
            hi = b
    total = sum(counts)
    return sum(n * math.log(n / total) for n in counts) - g((lo + hi) / 2)


def independent_llr(pentanomial, elo0, elo1):
    counts = [max(n, 1e-3) for n in pentanomial]
    s0, s1 = (1 / (1 + 10 ** (-e / 400)) for e in (elo0, elo1))
    return most_likely_log(counts, s1) - most_likely_log(counts, s0)


def check_sprt_arithmetic(runner):
    lower, upper = runner.sprt_bounds(0.05, 0.05)
    check(abs(lower + 2.9444389791664403) < 1e-12 and abs(upper - 2.9444389791664403) < 1e-12,
          f"SPRT bounds {lower} {upper}")
    lower, upper = runner.sprt_bounds(0.05, 0.1)         # ln(0.1/0.95), ln(0.9/0.05)
    check(abs(lower + 2.2512917986064953) < 1e-12 and abs(upper - 2.8903717578961645) < 1e-12,
          f"SPRT bounds for beta 0.1: {lower} {upper}")
    for elo, score in [(0, 0.5), (400, 10 / 11), (-400, 1 / 11), (800, 100 / 101)]:
        check(abs(runner.score_of_elo(elo) - score) < 1e-12
              and abs(runner.elo_of_score(score) - elo) < 1e-9, f"Elo {elo} and score {score}")
    # By hand: 10 pairs scoring 0, .25, .5, .75, 1 (of 1) 1, 2, 3, 2, 2 times: mean 0.55,
    # variance 0.0975, Elo 400 log10(.55/.45) = 34.86; the interval .55 -+ 1.96 sqrt(.00975),
    # that is .35647 to .74353, is -63.14 to 224.14 Elo, a half-width of 143.76.
    elo, error = runner.pentanomial_elo([1, 2, 3, 2, 2])
    check(abs(elo - 34.86007) < 1e-4 and abs(error - 143.76233) < 1e-4,
          f"Elo of [1, 2, 3, 2, 2]: {elo} ± {error}")
    check(runner.pentanomial_elo([0, 0, 0, 0, 0]) == (None, None), "Elo of no pairs")
    elo, error = runner.pentanomial_elo([0, 0, 0, 0, 3])
    check(math.isinf(elo) and elo > 0 and error is None, f"Elo of three won pairs: {elo} {error}")
    check(runner.format_elo(*runner.pentanomial_elo([1, 2, 3, 2, 2])) == "+34.9 ± 143.8",
          "Elo as text")
    for counts, elo0, elo1 in [([1, 2, 3, 2, 2], 0, 5), ([1, 2, 3, 2, 2], -5, 0),
                               ([100, 1200, 2800, 1300, 120], 0, 5),
                               ([100, 1200, 2800, 1300, 120], 0, 2),
                               ([3, 0, 0, 0, 0], 0, 200), ([0, 0, 0, 0, 3], 0, 200),
                               ([0, 4, 9, 0, 0], -10, 10), ([10, 0, 0, 7, 1], -3, 3)]:
        got, want = runner.sprt_llr(counts, elo0, elo1), independent_llr(counts, elo0, elo1)
        check(abs(got - want) < 1e-7 * max(1, abs(want)),
              f"LLR of {counts} for [{elo0}, {elo1}]: {got}, not {want}")
    # With many pairs and small bounds the exact LLR is close to its normal approximation
    # (s1 - s0)(2 mean - s0 - s1) / (2 variance / pairs), and to 0.5 N ln(var0 / var1).
    counts = [100, 1200, 2800, 1300, 120]
    n = sum(counts)
    xs = (0, 0.25, 0.5, 0.75, 1)
    mean = sum(c * x for c, x in zip(counts, xs)) / n
    variance = sum(c * (x - mean) ** 2 for c, x in zip(counts, xs)) / n
    s0, s1 = runner.score_of_elo(0), runner.score_of_elo(5)
    normal = (s1 - s0) * (2 * mean - s0 - s1) / (2 * variance / n)
    var0, var1 = (sum(c * (x - s) ** 2 for c, x in zip(counts, xs)) / n for s in (s0, s1))
    for approximation in (normal, 0.5 * n * math.log(var0 / var1)):
        got = runner.sprt_llr(counts, 0, 5)
        check(abs(got - approximation) < 0.02 * abs(approximation),
              f"LLR {got} of {counts} far from its approximation {approximation}")
    check(abs(runner.sprt_llr([0, 4, 9, 4, 0], -10, 10)) < 1e-9, "LLR of a symmetric record")
    check(runner.sprt_llr([0, 0, 0, 0, 0], 0, 5) == 0, "LLR of no pairs")

    # The bookkeeping: games come in any order, a pair counts once both ended.
    test = runner.Sprt(0, 200, 0.05, 0.05)
    for number, points, complete in [(2, 1, False), (3, 0.5, False), (1, 0.5, True),
                                     (4, 0.5, True), (6, 0, False), (5, 0, True)]:
        check(test.add(number, points) == complete, f"SPRT: game {number} completes no pair")
    check(test.pentanomial == [1, 0, 1, 1, 0] and test.wdl == [1, 3, 2] and test.games() == 6,
          f"SPRT bookkeeping: {test.pentanomial} {test.wdl}")
    check(test.verdict is None and test.llr == runner.sprt_llr([1, 0, 1, 1, 0], 0, 200),
          f"SPRT verdict {test.verdict}, LLR {test.llr}")

    # The shipped openings: a few hundred each, distinct, each a position the referee takes
    # as written and in which the side to move has a move.
    for variant in ("normal", "knightmate"):
        openings = runner.load_openings(os.path.join(OPENINGS, f"{variant}.epd"))
        keys = {" ".join(fen.split()[:4]) for fen in openings}
        check(len(openings) >= 300 and len(keys) == len(openings),
              f"{variant}.epd: {len(openings)} openings, {len(keys)} distinct")
        referee = runner.Referee(variant, 10)
        try:
            for fen in openings:
                referee.start = f"fen {fen}"
                state = referee.examine([])
                if not check(state.fen == fen and state.legal, f"{variant}.epd: {fen} reads "
                                                               f"back as {state.fen}"):
                    break
        finally:
            referee.close()
    for text, expected in [("8/8/8/8/8/8/8/K6k w - -", "8/8/8/8/8/8/8/K6k w - - 0 1"),
                           ("8/8/8/8/8/8/8/K6k b - - bm Kb2; id \"x\";",
                            "8/8/8/8/8/8/8/K6k b - - 0 1"),
                           ("8/8/8/8/8/8/8/K6k w - - 12 40", "8/8/8/8/8/8/8/K6k w - - 12 40")]:
        path = os.path.join(os.environ.get("TMPDIR", "/tmp"), f"openings-{os.getpid()}.epd")
        with open(path, "w") as f:
            f.write(f"# a comment\n\n{text}\n")
        try:
            got = runner.load_openings(path)
            check(got == [expected], f"openings line {text!r} read as {got}")
        finally:
            os.remove(path)


# Each SPRT run: its name, its arguments after --out, and what it must end with. The fake
# engines play a1a1 at once, so that every game is lost by whoever is to move first and the
# runs take well under a second of engine time: against fairy-stockfish all pairs are lost
# (or won), between two fakes every pair is one win and one loss. "pairs" is the number of
# pairs after which the LLR must have crossed (None: computed from the runner's LLR).
def sprt_matches(tobrik_uci):
    illegal = fake("uci", "--white", "a1a1", "--black", "a1a1")
    common = ["--sprt", "--tc", "40/0:05", "--timeout", "5", "--concurrency", "2", "--seed", "3"]
    table = [
        ("sprt-h0", ["--engine", "fake:" + illegal, "--engine", f"sf:uci:{STOCKFISH}",
                     "--elo0", "0", "--elo1", "200"] + common,
         dict(verdict="H0 accepted", kind=0)),
        ("sprt-h1", ["--engine", f"sf:uci:{STOCKFISH}", "--engine", "fake:" + illegal,
                     "--elo0", "0", "--elo1", "200", "--alpha", "0.01"] + common,
         dict(verdict="H1 accepted", kind=4)),
        ("sprt-max", ["--engine", "a:" + illegal, "--engine", "b:" + illegal,
                      "--elo0", "-10", "--elo1", "10", "--max-games", "7",
                      "--variant", "knightmate"] + common,
         dict(verdict="inconclusive", kind=2, pairs=4, log=r"> a: position fen \S+ [wb] ")),
    ]
    if tobrik_uci and os.access(tobrik_uci, os.X_OK):
        table.append(("sprt-tobrik", ["--engine", f"tobrik:uci:{tobrik_uci}",
                                      "--engine", f"sf:uci:{STOCKFISH}",
                                      "--option", "tobrik:Move Overhead=20",
                                      "--variant", "knightmate", "--max-games", "2",
                                      "--max-plies", "160", "--strict", "--sprt",
                                      "--tc", "40/0:04", "--concurrency", "2"],
                      dict(verdict="inconclusive", pairs=1, replay=True)))
    return table


def check_sprt_match(runner, name, args, expect, status, out, stdout):
    summary_path = os.path.join(out, "summary.json")
    if not check(status == 0 and os.path.exists(summary_path),
                 f"{name}: exit status {status}, no summary.json\n{stdout}"):
        return
    with open(summary_path) as f:
        summary = json.load(f)
    sprt = summary["sprt"]
    variant = "knightmate" if "knightmate" in args else "normal"
    elo0, elo1 = (float(args[args.index(k) + 1]) if k in args else d
                  for k, d in (("--elo0", 0), ("--elo1", 5)))
    alpha = float(args[args.index("--alpha") + 1]) if "--alpha" in args else 0.05
    lower, upper = runner.sprt_bounds(alpha, 0.05)
    pairs = expect.get("pairs")
    if pairs is None:           # the first number of such pairs whose LLR crosses
        pairs = 1
        while lower < runner.sprt_llr([pairs if i == expect["kind"] else 0 for i in range(5)],
                                      elo0, elo1) < upper:
            pairs += 1
    check(sprt["verdict"] == expect["verdict"] and sprt["games"] == 2 * pairs,
          f"{name}: {sprt['verdict']} after {sprt['games']} games, not {expect['verdict']} "
          f"after {2 * pairs}")
    if "kind" in expect:
        want = [pairs if i == expect["kind"] else 0 for i in range(5)]
        check(sprt["pentanomial"] == want, f"{name}: pairs {sprt['pentanomial']}, not {want}")
    check(sum(sprt["pentanomial"]) * 2 == sprt["wins"] + sprt["draws"] + sprt["losses"]
          == sprt["games"], f"{name}: the counts do not add up: {sprt}")
    check(abs(sprt["llr"] - independent_llr(sprt["pentanomial"], elo0, elo1)) < 1e-3,
          f"{name}: LLR {sprt['llr']}")
    check(re.search(r"^SPRT \[.*\): " + re.escape(expect["verdict"]), stdout, re.M)
          and sprt["verdict_line"] in stdout, f"{name}: no verdict line")
    check(len(re.findall(r"^sprt: \d+ games .* LLR -?\d+\.\d\d \[", stdout, re.M)) >= pairs,
          f"{name}: no progress line per pair")
    # Both games of a pair from the same opening of the file, colours swapped.
    with open(os.path.join(OPENINGS, f"{variant}.epd")) as f:
        openings = set(f.read().split("\n"))
    by_pair = {}
    first = args[args.index("--engine") + 1].split(":")[0]
    for game in summary["results"]:
        check(game["start_fen"] in openings, f"{name}: game {game['round']} from {game['start_fen']}")
        check((game["white"] == first) == (game["round"] % 2 == 1),
              f"{name}: colours of game {game['round']}")
        by_pair.setdefault((game["round"] - 1) // 2, set()).add(game["start_fen"])
        if expect.get("replay"):
            replay(name, game, variant, 160)
    check(all(len(fens) == 1 for fens in by_pair.values()) and len(by_pair) >= pairs,
          f"{name}: the games of a pair have different openings")
    with open(os.path.join(out, "games.pgn")) as f:
        pgn = f.read()
    check(len(re.findall(r'^\[FEN "', pgn, re.M)) == len(summary["results"]) > 0,
          f"{name}: FEN tags in the PGN")
    if "log" in expect:
        logs = "".join(open(os.path.join(out, "logs", log)).read()
                       for log in os.listdir(os.path.join(out, "logs")))
        check(re.search(expect["log"], logs, re.M), f"{name}: {expect['log']!r} not in the logs")
    for engine, stats in summary["engines"].items():
        if expect.get("replay"):
            check(stats["time_forfeits"] == stats["illegal_moves"] == stats["crashes"] == 0,
                  f"{name}: {engine} {stats}")


# A game that ended on a clock or on silence, or a match the runner could not play to the
# end: a busy machine's late answer can be the cause.
LATE_RE = re.compile(r"loses on time|stopped answering|did not answer|not played to the end")
TRIES = 3


def start_match(engine_match, out, args):
    shutil.rmtree(out, ignore_errors=True)
    return subprocess.Popen([sys.executable, engine_match, "--out", out] + args,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)


def judge_match(checker, name, args, expect, out, proc):
    """Waits for a match and checks it with checker (check_match or the SPRT's); returns its
    failures and whether a late answer can have caused them."""
    global failures
    stdout, _ = proc.communicate(timeout=600)
    print(f"--- {name}\n{stdout}", end="")
    saved, failures = failures, []
    try:
        checker(name, args, expect, proc.returncode, out, stdout)
    finally:
        found, failures = failures, saved
    late = bool(LATE_RE.search(stdout)) or any(late for _, late in found)
    return [message for message, _ in found], late


def main():
    engine_match, tobrik_uci, out_dir = sys.argv[1:4]
    for program in (FAIRYMAX, STOCKFISH):
        if not os.access(program, os.X_OK):
            print(f"{program} is missing (tools/install-deps installs it)")
            return 1
    shutil.rmtree(out_dir, ignore_errors=True)
    os.makedirs(out_dir)
    running = []
    for name, args, expect in matches(tobrik_uci):
        out = os.path.join(out_dir, name)
        running.append((name, args, expect, out, check_match,
                        start_match(engine_match, out, args)))
    runner = load_runner(engine_match)
    for name, args, expect in sprt_matches(tobrik_uci):
        out = os.path.join(out_dir, name)
        running.append((name, args, expect, out,
                        lambda *a: check_sprt_match(runner, *a),
                        start_match(engine_match, out, args)))
    check_helpers(runner)
    check_sprt_arithmetic(runner)
    helper_failures = [message for message, _ in failures]
    outcome = {}
    for name, args, expect, out, checker, proc in running:
        outcome[name] = judge_match(checker, name, args, expect, out, proc)
    # A match that went wrong where a late answer can be the cause (a game lost on time or to
    # silence, a flag or a clock out of its range, a match not played to the end) is played
    # again, alone, up to TRIES times in all: what the match tests is what the runner
    # counts, and a fault of the runner's shows in every try.
    for name, args, expect, out, checker, _ in running:
        tries = 1
        while outcome[name][0] and outcome[name][1] and tries < TRIES:
            tries += 1
            print(f"--- {name}: played again, alone (try {tries} of {TRIES}), after: "
                  + "; ".join(outcome[name][0]))
            outcome[name] = judge_match(checker, name, args, expect, out,
                                        start_match(engine_match, out, args))
    found = helper_failures + [m for name in outcome for m in outcome[name][0]]
    for failure in found:
        print("FAIL:", failure)
    print(f"{len(running)} matches, {len(found)} failures")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
