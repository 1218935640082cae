#!/usr/bin/env python3
"""A scripted UCI client: drives tobrik-uci over a pipe and checks what it answers.

    uci_client.py TOBRIK_UCI TOBRIK VARIANT [--sanitized]

VARIANT is chess or knightmate. TOBRIK (the console program) gives the reference for the
node counts of "go depth 4"; fairy-stockfish (Debian's /usr/games/fairy-stockfish) judges
every principal variation and best move legal with its own "position ... moves ..." and
"go perft 1". With --sanitized (a sanitizer build) the timing limits get more slack. Prints
one line per check and "N passed, N failed" at the end; exits with 1 when a check failed.
"""

import os
import queue
import re
import subprocess
import sys
import threading
import time

FAIRY_STOCKFISH = "/usr/games/fairy-stockfish"
FROZEN = ["faketime", "-f", "2026-01-01 00:00:00"]
ENV = dict(os.environ)
# The sanitizer runtime must otherwise come first among the preloaded libraries (faketime).
ENV["ASAN_OPTIONS"] = ENV.get("ASAN_OPTIONS", "") + (":" if ENV.get("ASAN_OPTIONS") else "") + \
    "verify_asan_link_order=0"

# Positions for the searches, Knightmate's king-stepping piece written M/m (both engines read
# it); in normal chess the same letters are written N/n.
POSITIONS = [
    "rmbqkbmr/pppppppp/8/8/8/8/PPPPPPPP/RMBQKBMR w KQkq - 0 1",
    "r1bq1rk1/pp2bppp/2m1pm2/3p4/2PP4/2M1PM2/PP1B1PPP/R2QKB1R w KQ - 0 8",   # middle game
    "rmbqkbmr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RMBQKBMR w KQkq f6 0 3",        # en passant
    "r3k2r/pppq1ppp/2mbbm2/4p3/4P3/2MBBM2/PPPQ1PPP/R3K2R b KQkq - 4 8",     # castling
    "8/P6k/8/8/8/8/6Kp/8 w - - 0 1",                                          # promotions
]
MIDDLE_GAME = POSITIONS[1]


def fen_for(fen, variant):
    if variant == "knightmate":
        return fen
    placement, rest = fen.split(" ", 1)
    return placement.replace("M", "N").replace("m", "n") + " " + rest


class Engine:
    """A UCI engine over a pipe; a thread stamps every line it writes as it arrives."""

    def __init__(self, command):
        self.proc = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     env=ENV, bufsize=0)
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for raw in self.proc.stdout:
            self.lines.put((time.monotonic(), raw.decode("utf-8", "replace").rstrip("\r\n")))
        self.lines.put((time.monotonic(), None))

    def send(self, text):
        self.proc.stdin.write(text if isinstance(text, bytes) else (text + "\n").encode())
        self.proc.stdin.flush()
        return time.monotonic()

    def expect(self, pattern, timeout=30.0):
        """Reads lines until one matches; returns (its time, the lines read, the match)."""
        seen = []
        deadline = time.monotonic() + timeout
        while True:
            try:
                stamp, line = self.lines.get(timeout=max(deadline - time.monotonic(), 0.001))
            except queue.Empty:
                raise AssertionError("no %r within %.1f s; read %r" % (pattern, timeout, seen[-5:]))
            if line is None:
                raise AssertionError("the engine ended while waiting for %r; read %r"
                                     % (pattern, seen[-5:]))
            seen.append(line)
            m = re.fullmatch(pattern, line)
            if m:
                return stamp, seen, m

    def quiet(self, seconds):
        """The lines written in the next few seconds."""
        out = []
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            try:
                out.append(self.lines.get(timeout=0.01)[1])
            except queue.Empty:
                pass
        return out

    def close(self):
        try:
            self.send("quit")
            self.proc.wait(timeout=10)
        except (OSError, subprocess.TimeoutExpired):
            self.proc.kill()
            self.proc.wait()
        return self.proc.returncode


class Judge:
    """fairy-stockfish, asked for the legal moves of positions."""

    def __init__(self, variant):
        self.engine = Engine([FAIRY_STOCKFISH])
        self.engine.send("uci")
        self.engine.expect("uciok")
        self.engine.send("setoption name UCI_Variant value " + variant)
        self.cache = {}

    def legal_moves(self, position):
        if position not in self.cache:
            self.engine.send("position " + position)
            self.engine.send("go perft 1")
            _, seen, _ = self.engine.expect(r"Nodes searched: \d+")
            self.cache[position] = {l.split(":")[0] for l in seen if re.fullmatch(r"\S+: 1", l)}
        return self.cache[position]

    def perft(self, position, depth):
        self.engine.send("position " + position)
        self.engine.send("go perft %d" % depth)
        _, seen, m = self.engine.expect(r"Nodes searched: (\d+)")
        return {l.split(":")[0]: int(l.split(":")[1]) for l in seen
                if re.fullmatch(r"\S+: \d+", l)}, int(m[1])

    def illegal_step(self, position, moves):
        """The first move of the list that is illegal where it is played, or None."""
        for k, move in enumerate(moves):
            played = " ".join(moves[:k])
            joint = " " if " moves " in position else " moves "
            if move not in self.legal_moves(position + (joint + played if played else "")):
                return k, move
        return None


results = []


def check(name, condition, detail=""):
    results.append(bool(condition))
    print("%s: %s%s" % ("ok" if condition else "FAILED", name, "" if condition else " -- " + detail))
    sys.stdout.flush()


def start(binary, variant, frozen=False):
    e = Engine((FROZEN if frozen else []) + [binary])
    e.send("uci")
    _, seen, _ = e.expect("uciok")
    if variant != "chess":
        e.send("setoption name UCI_Variant value " + variant)
    return e, seen


INFO_RE = re.compile(r"info depth (\d+) score (cp -?\d+|mate -?\d+) time (\d+) nodes (\d+) "
                     r"nps (\d+) pv( [a-h][1-8][a-h][1-8][qrbnm]?)+")


def search(e, position, go, timeout=60.0):
    """Sends the position and go; returns the info lines, the best move and the seconds."""
    e.send("position " + position)
    sent = e.send("go " + go)
    stamp, seen, m = e.expect(r"bestmove (\S+)", timeout)
    return [l for l in seen if l.startswith("info depth")], m[1], stamp - sent


def main():
    binary, console, variant = sys.argv[1], sys.argv[2], sys.argv[3]
    slack = 4 if "--sanitized" in sys.argv[4:] else 1
    judge = Judge(variant)
    positions = ["fen " + fen_for(f, variant) for f in POSITIONS]

    # The handshake.
    e, seen = start(binary, variant)
    check("handshake", seen == [
        "id name Tobrik 1.4.1", "id author Lorrak",
        "option name UCI_Variant type combo default chess var chess var knightmate",
        "option name Move Overhead type spin default 30 min 0 max 5000", "uciok"], repr(seen))
    e.send("isready")
    e.expect("readyok")

    # Searches whose every info line is well formed, and whose every principal variation and
    # best move fairy-stockfish finds legal.
    pvs = []
    for p in positions:
        infos, best, _ = search(e, p, "depth 5")
        check("depth 5 reports depths 1 to 5 (%s)" % p,
              [int(INFO_RE.fullmatch(l)[1]) if INFO_RE.fullmatch(l) else None for l in infos]
              == [1, 2, 3, 4, 5], repr(infos))
        pvs += [(p, l.split(" pv ")[1].split()) for l in infos] + [(p, [best])]

    # readyok during a search, and stop brings bestmove at once: at three moments of a
    # search. A loaded machine can delay a single answer, so a moment whose answer came late
    # is tried again, up to three times; the best of its tries counts.
    latencies, ready = [], []
    for wait in (0.05, 0.4, 1.0):
        tries = []
        while len(tries) < 3 and (not tries or min(tries)[0] > 0.05 * slack):
            e.send("position " + positions[1])
            e.send("go infinite")
            time.sleep(wait / 2)
            sent = e.send("isready")
            stamp, seen, _ = e.expect("readyok", 5)
            ready_after = stamp - sent
            check("no bestmove before stop in an infinite search",
                  not any(l.startswith("bestmove") for l in seen), repr(seen))
            time.sleep(wait / 2)
            sent = e.send("stop")
            stamp, seen, m = e.expect(r"bestmove (\S+)", 5)
            tries.append((max(stamp - sent, ready_after), stamp - sent, ready_after))
            pvs += [(positions[1], l.split(" pv ")[1].split()) for l in seen
                    if l.startswith("info depth")]
            pvs.append((positions[1], [m[1]]))
        latencies.append(min(tries)[1])
        ready.append(min(tries)[2])
        if len(tries) > 1:
            print("tries at %.2f s into the search: %r" % (wait, tries))
    print("readyok after %s ms, bestmove after stop in %s ms"
          % ([round(1000 * t, 1) for t in ready], [round(1000 * t, 1) for t in latencies]))
    check("readyok during a search within 50 ms", max(ready) <= 0.05 * slack, repr(ready))
    check("bestmove within 50 ms of stop", max(latencies) <= 0.05 * slack, repr(latencies))

    # The clock: (position, go, at most ms, at least ms).
    start_fen = positions[0]
    after_e4 = "startpos moves e2e4" if variant == "chess" else positions[0] + " moves e2e4"
    timed = [
        (MIDDLE_GAME, "movetime 300", 300, 150),
        (MIDDLE_GAME, "wtime 60 btime 60", 60, 0),
        (MIDDLE_GAME, "wtime 1000 btime 1000 winc 0 binc 0", 200, 0),
        # No move more than an eighth of the clock: not the last one before a control (246 ms
        # here, where the plan that spent half the clock took up to 985), nor one with an
        # increment (1,246 ms; 3,195 before).
        (MIDDLE_GAME, "wtime 2000 btime 2000 movestogo 1", 300, 0),
        (MIDDLE_GAME, "wtime 10000 btime 10000 winc 1000 binc 1000", 1500, 0),
        (None, "wtime 100000 btime 500 winc 100 binc 0", 100, 0),   # Black's clock counts
        (MIDDLE_GAME, "movetime 300 depth 2", 300, 0),
    ]
    for fen, go, most, least in timed:
        p = "fen " + fen_for(fen, variant) if fen else after_e4
        infos, best, seconds = search(e, p, go, 10)
        ms = 1000 * seconds
        print("go %s: bestmove after %.1f ms" % (go, ms))
        check("go %s answers within %d ms plus 50" % (go, most), ms <= most + 50 * slack, "%.1f" % ms)
        check("go %s takes at least %d ms" % (go, least), ms >= least, "%.1f" % ms)
        pvs += [(p, l.split(" pv ")[1].split()) for l in infos] + [(p, [best])]
    infos, best, _ = search(e, positions[1], "nodes 20000")
    counts = [int(INFO_RE.fullmatch(l)[4]) for l in infos]
    check("go nodes 20000 reports no more nodes than that, and stops soon after",
          counts and max(counts) <= 20000 + 1024, repr(counts))
    pvs.append((positions[1], [best]))

    bad = [(p, moves, judge.illegal_step(p, moves)) for p, moves in pvs]
    bad = [b for b in bad if b[2] is not None]
    check("all %d principal variations and best moves are legal" % len(pvs), not bad, repr(bad[:3]))

    # go perft: the same moves and counts as fairy-stockfish's.
    for p in (positions[2], positions[3], positions[4]):
        e.send("position " + p)
        e.send("go perft 3")
        _, seen, m = e.expect(r"Nodes searched: (\d+)")
        mine = {l.split(":")[0]: int(l.split(":")[1]) for l in seen if re.fullmatch(r"\S+: \d+", l)}
        theirs, total = judge.perft(p, 3)
        check("go perft 3 as fairy-stockfish's (%s)" % p, mine == theirs and int(m[1]) == total,
              "%r %s / %r %d" % (mine, m[1], theirs, total))
    check("exits with status 0 on quit", e.close() == 0)

    # The same search as the console program's "test 4", both under the same frozen clock (and
    # so the same random seed): the same nodes, scores and best move at every depth.
    e, _ = start(binary, variant, frozen=True)
    infos, best, _ = search(e, "startpos", "depth 4")
    e.close()
    session = ("variant knightmate\n" if variant == "knightmate" else "") + "test 4\nquit\n"
    out = subprocess.run(FROZEN + [console], input=session.encode(), stdout=subprocess.PIPE,
                         env=ENV).stdout.decode()
    console_lines = re.findall(r"^(\d+) ([-+]\d+)\.(\d\d) \d+ (\d+)  (\S*)", out, re.MULTILINE)
    theirs = [(int(d), int(s) * 100 + (int(c) if s[0] != "-" else -int(c)), int(n))
              for d, s, c, n, _ in console_lines]
    mine = [(int(m[1]), int(m[2].split()[1]), int(m[4])) for m in map(INFO_RE.fullmatch, infos)]
    check("go depth 4 searches as test 4 does", mine == theirs, "%r / %r" % (mine, theirs))
    check("go depth 4 plays test 4's move",
          console_lines and best == console_lines[-1][4].replace("=", "").lower(),
          "%s / %r" % (best, console_lines[-1:]))

    # Bad input changes nothing: the same searches before and after it, under a frozen clock.
    def fingerprint(e, position):
        infos, best, _ = search(e, position, "depth 3")
        return [re.sub(r" time \d+ nodes (\d+) nps \d+", r" nodes \1", l) for l in infos], best

    e, _ = start(binary, variant, frozen=True)
    base = fingerprint(e, positions[1])
    e.send("position " + positions[1])
    for line in [b"\n", b"   \t \n", b"foo bar\n", b"position\n", b"position fen\n",
                 b"position sideways\n", b"setoption\n", b"setoption name\n",
                 b"setoption name UCI_Variant value shogi\n", b"setoption name UCI_Variant\n",
                 b"setoption name Move Overhead value -3\n", b"setoption name Move Overhead value x\n",
                 b"setoption name Nonsense value 7\n", b"stop\n", b"ucinewgamex\n", b"Go depth 3\n",
                 b"\xff\xfe\x00 go\n", b"x" * 200000 + b"\n"]:
        e.send(line)
    for text in ["9/8/8/8/8/8/8/8 w - -", "rnbqkbnr/ppppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",
                 "P7/8/8/8/8/8/8/k6K w - -"]:
        e.send("position fen " + text)
        _, seen, _ = e.expect(r"info string .*", 5)
    e.send("isready")
    _, seen, _ = e.expect("readyok", 5)
    check("bad input is answered by nothing but info strings", all(
        l.startswith("info string") for l in seen[:-1]), repr(seen))
    e.send("go depth 3")
    _, seen, m = e.expect(r"bestmove (\S+)")
    after = ([re.sub(r" time \d+ nodes (\d+) nps \d+", r" nodes \1", l) for l in seen
              if l.startswith("info depth")], m[1])
    check("bad input changes nothing", after == base, "%r / %r" % (after, base))

    # An illegal move ends the move list there, with an info string.
    e.send("position startpos moves e2e4 e7e5 e1e5 g1f3")
    _, seen, _ = e.expect(r"info string .*", 5)
    check("an illegal move is named in an info string", "e1e5" in seen[-1], repr(seen))
    e.send("go depth 3")
    _, seen, m = e.expect(r"bestmove (\S+)")
    cut = ([re.sub(r" time \d+ nodes (\d+) nps \d+", r" nodes \1", l) for l in seen
            if l.startswith("info depth")], m[1])
    check("the moves before the illegal one are played, none after it",
          cut == fingerprint(e, "startpos moves e2e4 e7e5"), repr(cut))
    check("exits with status 0 at the end of its input", e.close() == 0)

    passed = sum(results)
    print("%d passed, %d failed" % (passed, len(results) - passed))
    sys.exit(0 if passed == len(results) else 1)


if __name__ == "__main__":
    main()
