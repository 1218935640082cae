#!/usr/bin/env python3
"""A scripted UCI client: drives tobrik-uci over a pipe and checks what it answers.

    uci_client.py TOBRIK_UCI TOBRIK VARIANT [--sanitized]

VARIANT is chess or knightmate. TOBRIK (the console program) gives the reference for the
node counts of "go depth 4"; fairy-stockfish (Debian's /usr/games/fairy-stockfish) judges
every principal variation (each of MultiPV's lines), best move, ponder move and current move
legal with its own "position ... moves ..." and "go perft 1". With --sanitized (a sanitizer
build) the timing limits get more slack. Prints one line per check and "N passed, N failed"
at the end; exits with 1 when a check failed.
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

# Positions without a legal move: "go" answers a depth-0 line with this score and bestmove 0000.
NO_MOVES = {
    "chess": [("startpos moves f2f3 e7e5 g2g4 d8h4", "mate 0"),
              ("fen 7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", "cp 0")],
    "knightmate": [("fen 7k/6M1/8/8/8/8/8/K6R b - - 0 1", "mate 0"),
                   ("fen 7k/8/5M2/8/8/8/8/K7 b - - 0 1", "cp 0")],
}

# The fifty-move rule. White (to move, unless moves follow) is a rook up against a lone king;
# the FEN's half-move counter and the reversible moves after it count. What the score of each
# depth of "go depth 4" must be, in the order of the depths: "+" at least +300 (or a mate for
# the side to move), "-" at most -300, "0" exactly cp 0; the last letter holds for the depths
# after it. A reversible move from 99 reaches 100 and draws; from 98 the reply does.
ROOK_UP = "8/8/8/4k3/8/8/8/R3K3 w - -"
KING_STEP = {"chess": "e5e4", "knightmate": "e5c6"}   # a reversible move of Black's king
FIFTY_MOVES = [
    (ROOK_UP + " 0 80", "+"),
    (ROOK_UP + " 99 80", "0"),
    (ROOK_UP + " 98 80", "+0"),
    (ROOK_UP + " 150 80", "0"),
    (ROOK_UP + " 97 80 moves a1a2 {king}", "0"),
    (ROOK_UP, "+"),                                         # no counter: a new count
    ("8/8/8/4k3/8/8/7P/R3K3 w - - 99 80", "+"),           # a pawn move starts the count again
    ("8/8/8/4k3/8/8/p7/R3K3 w - - 99 80 moves a1a2", "-"),  # and so does a capture
]

# Positions it refuses, and what it says; each leaves no position to search.
LONG_GAME = "startpos moves a2a4 a7a5" + " a1a3 a8a6 a3a1 a6a8" * 299 + " a1a3 a8a6"   # 1,200 plies
REFUSED = [
    ("startpos moves e2e4 e7e5 e1e5 g1f3", r"illegal move e1e5, there is no position now"),
    ("fen 8/P6k/8/8/8/8/6Kp/8 w - - 0 1 moves a7a8", r"illegal move a7a8, there is no position now"),
    ("fen 8/P6k/8/8/8/8/6Kp/8 w - - 0 1 moves a7a8k", r"illegal move a7a8k, there is no position now"),
    (LONG_GAME + " a3a1", r"no room for another move at a3a1, there is no position now"),
    ("fen 9/8/8/8/8/8/8/8 w - -", r"bad position text, there is no position now: 9/8/8/8/8/8/8/8 w - -"),
    ("fen rnbqkbnr/ppppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",
     r"bad position text, there is no position now: rnbqkbnr/ppppppppp/8/8/8/8/PPPPPPPP/RNBQ\.\.\."),
    ("fen P7/8/8/8/8/8/8/k6K w - -", r"bad position text, there is no position now: P7/8/8/8/8/8/8/k6K w - -"),
    ("fen 4k3/8/8/8/8/8/8/4R1K1 w - - 0 1",
     r"the side not to move is in check, there is no position now: 4k3/8/8/8/8/8/8/4R1K1 w - - 0 1"),
    ("fen", r"bad position text, there is no position now: nothing"),
    ("fen 8/8/8/8/8/8/4K3/8 b - - 0 1", r"no game reaches this position \(Black has no king\), there is "
     r"no position now: 8/8/8/8/8/8/4K3/8 b - - 0 1"),
    ("fen 4k3/8/8/8/8/8/8/K3K3 w - - 0 1", r"no game reaches this position \(White has 2 kings\), there is "
     r"no position now: 4k3/8/8/8/8/8/8/K3K3 w - - 0 1"),
    ("fen 8/8/8/8/8/8/8/8 w - - 0 1", r"no game reaches this position \(the board is empty\), there is "
     r"no position now: 8/8/8/8/8/8/8/8 w - - 0 1"),
    ("fen 4k3/8/8/8/8/8/8/4K3 x - - 0 1", r"no game reaches this position \(the side to move is x, not w or "
     r"b\), there is no position now: 4k3/8/8/8/8/8/8/4K3 x - - 0 1"),
    ("sideways", r"position takes startpos or fen, there is no position now"),
    ("", r"position takes startpos or fen, there is no position now"),
]

# go searchmoves: (the position, the words after searchmoves, the words it must leave out).
SEARCHMOVES = [
    ("startpos", "a2a3 h2h3", []),
    ("startpos", "g2g4", []),
    ("startpos", "a2a3 e2e5 h2h3", ["e2e5"]),
    ("fen " + POSITIONS[4], "a7a8r a7a8b", []),
]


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
        self.last_go = None
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for raw in self.proc.stdout:
            self.lines.put((time.monotonic(), raw.decode("utf-8", "replace").rstrip("\r\n")))
        self.lines.put((time.monotonic(), None))

    def send(self, text):
        if isinstance(text, str) and text.startswith("go"):
            self.last_go = text
        sent = time.monotonic()   # before the write: the answer can come before it returns
        self.proc.stdin.write(text if isinstance(text, bytes) else (text + "\n").encode())
        self.proc.stdin.flush()
        return sent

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


def open_engine(binary, variant="chess", search=None, elo=None, frozen=False):
    """A tobrik-uci after uci, its options set and ucinewgame sent; its option listing in
    e.listing. elo sets UCI_LimitStrength and UCI_Elo."""
    e = Engine((FROZEN if frozen else []) + [binary])
    e.send("uci")
    _, seen, _ = e.expect("uciok")
    e.listing = seen
    if variant != "chess":
        e.send("setoption name UCI_Variant value " + variant)
    if search:
        e.send("setoption name Search value " + search)
    if elo is not None:
        e.send("setoption name UCI_LimitStrength value true")
        e.send("setoption name UCI_Elo value %d" % elo)
    e.send("ucinewgame")
    return e


MOVE = r"[a-h][1-8][a-h][1-8][qrbnm]?"
INFO_RE = re.compile(r"info depth (?P<depth>\d+) seldepth (?P<seldepth>\d+) multipv (?P<multipv>\d+) "
                     r"score (?P<score>cp -?\d+|mate -?\d+)(?P<bound> lowerbound| upperbound)? "
                     r"nodes (?P<nodes>\d+)(?: nps (?P<nps>\d+))? hashfull (?P<hashfull>\d+) "
                     r"time (?P<time>\d+) pv (?P<pv>%s(?: %s)*)" % (MOVE, MOVE))
CURRMOVE_RE = re.compile(r"info depth (?P<depth>\d+) currmove (?P<move>%s) currmovenumber (?P<number>\d+)"
                         % MOVE)
NO_MOVE_RE = re.compile(r"info depth 0 score (mate 0|cp 0)")


def score_value(text):
    """An order of the scores: a mate in n above every centipawn score, sooner ones higher."""
    kind, n = text.split()
    n = int(n)
    if kind == "cp":
        return n
    return 10 ** 6 - n if n > 0 else -10 ** 6 - n


class Search:
    """One search's answer: the info lines up to bestmove, parsed."""

    def __init__(self, position, go, lines, best, ponder):
        self.position, self.go, self.lines, self.best, self.ponder = position, go, lines, best, ponder
        self.infos = [m for m in map(INFO_RE.fullmatch, lines) if m]
        self.currmoves = [m for m in map(CURRMOVE_RE.fullmatch, lines) if m]
        self.depth_lines = [l for l in lines if l.startswith("info depth")]

    def main_lines(self):
        return [m for m in self.infos if m["multipv"] == "1"]

    def by_depth(self):
        """The lines of each depth, in order: {depth: [match, ...]}."""
        out = {}
        for m in self.infos:
            out.setdefault(int(m["depth"]), []).append(m)
        return out


SEARCHES = []


def finish(e, position, timeout=60.0, before=()):
    """Reads up to bestmove; returns its time and the Search, which every later check sees."""
    stamp, seen, m = e.expect(r"bestmove (\S+)(?: ponder (\S+))?", timeout)
    s = Search(position, e.last_go, list(before) + seen[:-1], m[1], m[2])
    SEARCHES.append(s)
    return stamp, s


def search(e, position, go, timeout=60.0):
    """Sends the position and go; returns the Search and the seconds to its bestmove."""
    e.send("position " + position)
    sent = e.send("go " + go)
    stamp, s = finish(e, position, timeout)
    return s, stamp - sent


def fastest(measure, limit, tries=3):
    """A measure of a delay, taken again while it is above the limit (a loaded machine delays
    single answers), up to three times; the smallest counts."""
    taken = []
    while len(taken) < tries and (not taken or min(taken)[0] > limit):
        taken.append(measure())
    if len(taken) > 1:
        print("tries (ms): %r" % [round(1000 * t[0], 1) for t in taken])
    return min(taken, key=lambda t: t[0])


def responsiveness(e, position, slack, label):
    """readyok during an infinite search and bestmove at once on stop: at three moments."""
    latencies, ready = [], []
    for wait in (0.05, 0.4, 1.0):
        def measure():
            e.send("position " + position)
            e.send("go infinite")
            time.sleep(wait / 2)
            sent = e.send("isready")
            stamp, seen, _ = e.expect("readyok", 5)
            ready_after = stamp - sent
            check("no bestmove before stop in an infinite search (%s)" % label,
                  not any(l.startswith("bestmove") for l in seen), repr(seen))
            time.sleep(wait / 2)
            sent = e.send("stop")
            stamp, _ = finish(e, position, 5, seen[:-1])
            return max(stamp - sent, ready_after), stamp - sent, ready_after
        _, latency, ready_after = fastest(measure, 0.05 * slack)
        latencies.append(latency)
        ready.append(ready_after)
    print("%s: readyok after %s ms, bestmove after stop in %s ms"
          % (label, [round(1000 * t, 1) for t in ready], [round(1000 * t, 1) for t in latencies]))
    check("readyok during a search within 50 ms (%s)" % label, max(ready) <= 0.05 * slack, repr(ready))
    check("bestmove within 50 ms of stop (%s)" % label, max(latencies) <= 0.05 * slack, repr(latencies))


def spin_refusal(name, value, low, high):
    return "info string %s takes a whole number from %d to %d, not %s: it stays as it was" \
        % (name, low, high, value if value else "nothing")


def clockless(s):
    """A search's lines and move with its clock readings left out."""
    return [re.sub(r" nps \d+", "", re.sub(r" time \d+", "", l)) for l in s.depth_lines], s.best


TABLE_DEPTH = 14


def main():
    binary, console, variant = sys.argv[1], sys.argv[2], sys.argv[3]
    slack = 4 if "--sanitized" in sys.argv[4:] else 1
    judge = Judge(variant)
    positions = ["fen " + fen_for(f, variant) for f in POSITIONS]
    middle = positions[1]

    # The handshake: the options with their ranges; at most one thread per hardware thread.
    e, seen = start(binary, variant)
    threads = [re.fullmatch(r"option name Threads type spin default 1 min 1 max (\d+)", l) for l in seen]
    max_threads = next((int(m[1]) for m in threads if m), 0)
    check("handshake", seen == [
        "id name Tobrik 1.4.1", "id author Lorrak",
        "option name Hash type spin default 16 min 1 max 32768",
        "option name Clear Hash type button",
        "option name Threads type spin default 1 min 1 max %d" % max_threads,
        "option name Ponder type check default false",
        "option name MultiPV type spin default 1 min 1 max 256",
        "option name UCI_Variant type combo default chess var chess var knightmate",
        "option name Search type combo default modern var modern var classic",
        "option name UCI_LimitStrength type check default false",
        "option name UCI_Elo type spin default 1600 min 800 max 2200",
        "option name Move Overhead type spin default 30 min 0 max 5000", "uciok"], repr(seen))
    check("Threads goes up to the hardware threads",
          max_threads in (os.cpu_count(), len(os.sched_getaffinity(0))), "%d" % max_threads)
    spins = {"Hash": (1, 32768), "Threads": (1, max_threads), "MultiPV": (1, 256),
             "Move Overhead": (0, 5000)}
    e.send("isready")
    e.expect("readyok")

    # Searches that report every depth; all they show is judged at the end.
    for p in positions:
        s, _ = search(e, p, "depth 5")
        check("depth 5 reports depths 1 to 5 (%s)" % p,
              [int(m["depth"]) for m in s.infos] == [1, 2, 3, 4, 5], repr(s.depth_lines))
        check("depth 5 names a ponder move (%s)" % p, s.ponder is not None, s.best)

    responsiveness(e, middle, slack, "Threads 1")

    # The clock: (Move Overhead, position, go, at most ms, at least ms). Bad values for Move
    # Overhead change nothing: still 30, a move time of 300 ms searches 270.
    for value in ("99999", "-5", "abc"):
        e.send("setoption name Move Overhead value " + value)
        e.expect(re.escape(spin_refusal("Move Overhead", value, 0, 5000)), 5)
    after_e4 = "startpos moves e2e4" if variant == "chess" else positions[0] + " moves e2e4"
    timed = [
        (30, MIDDLE_GAME, "movetime 300", 300, 260),
        (30, MIDDLE_GAME, "wtime 60 btime 60", 60, 0),
        (30, MIDDLE_GAME, "wtime 1000 btime 1000 winc 0 binc 0", 200, 0),
        # No move more than an eighth of the clock: not the last one before a control (246 ms
        # here, where the plan that spent half the clock took up to 985), nor one with an
        # increment (1,246 ms; 3,195 before).
        (30, MIDDLE_GAME, "wtime 2000 btime 2000 movestogo 1", 300, 0),
        (30, MIDDLE_GAME, "wtime 10000 btime 10000 winc 1000 binc 1000", 1500, 0),
        (30, None, "wtime 100000 btime 500 winc 100 binc 0", 100, 0),   # Black's clock counts
        (30, MIDDLE_GAME, "movetime 300 depth 2", 300, 0),
        # The overhead comes off a move time (half of one too short for it).
        (0, MIDDLE_GAME, "movetime 300", 300, 290),
        (5000, MIDDLE_GAME, "movetime 300", 150, 140),
    ]
    overhead = 30
    for value, fen, go, most, least in timed:
        if value != overhead:
            e.send("setoption name Move Overhead value %d" % value)
            overhead = value
        p = "fen " + fen_for(fen, variant) if fen else after_e4
        seconds, s = fastest(lambda: search(e, p, go, 10)[::-1], (most + 50 * slack) / 1000)
        ms = 1000 * seconds
        print("go %s (Move Overhead %d): bestmove after %.1f ms" % (go, value, ms))
        check("go %s answers within %d ms plus 50" % (go, most), ms <= most + 50 * slack, "%.1f" % ms)
        check("go %s takes at least %d ms" % (go, least), ms >= least, "%.1f" % ms)
    e.send("setoption name Move Overhead value 30")
    s, _ = search(e, middle, "nodes 20000")
    counts = [int(m["nodes"]) for m in s.infos]
    check("go nodes 20000 reports no more nodes than that, and stops soon after",
          counts and max(counts) <= 20000 + 1024, repr(counts))

    # Pondering: no bestmove while it ponders, however long its clock would have allowed; after
    # ponderhit the clock of its go, counted from the hit; after stop, bestmove at once.
    # (go, seconds before the command, the command, at most ms after it, at least ms.)
    e.send("setoption name Ponder value true")
    pondering = [
        ("ponder movetime 300", 0.5, "ponderhit", 300, 250),
        ("ponder wtime 2000 btime 2000", 0.5, "ponderhit", 118, 0),
        ("ponder depth 3", 0.3, "ponderhit", 0, 0),   # finished, it waits for the hit
        ("ponder depth 3", 0.3, "stop", 0, 0),
        ("ponder wtime 60000 btime 60000", 0.3, "stop", 0, 0),
    ]
    for go, wait, command, most, least in pondering:
        def measure():
            e.send("position " + middle)
            e.send("go " + go)
            early = e.quiet(wait)
            sent = e.send(command)
            stamp, _ = finish(e, middle, 10, early)
            return stamp - sent, early
        seconds, early = fastest(measure, (most + 50 * slack) / 1000)
        ms = 1000 * seconds
        print("go %s, %s after %.1f s: bestmove after %.1f ms" % (go, command, wait, ms))
        check("go %s: no bestmove in %.1f s" % (go, wait),
              not any(l.startswith("bestmove") for l in early), repr(early[-3:]))
        check("go %s: bestmove within %d ms plus 50 of %s" % (go, most, command),
              ms <= most + 50 * slack, "%.1f" % ms)
        check("go %s: bestmove at least %d ms after %s" % (go, least, command), ms >= least, "%.1f" % ms)

    # More threads: searches as legal, and as quick to stop.
    for n in [n for n in (1, 2, 4, 8) if n <= max_threads]:
        e.send("setoption name Threads value %d" % n)
        for p, go in ((middle, "movetime 200"), (positions[3], "depth 7 movetime 400"),
                      (positions[4], "depth 9 movetime 400")):
            _, seconds = search(e, p, go)
            print("Threads %d, go %s: %.1f ms" % (n, go, 1000 * seconds))
        if n == 4:
            responsiveness(e, middle, slack, "Threads 4")
            # A search stopped while its helpers ran: the next one counts its own nodes from
            # zero, the helpers' included (depth 1 is a few dozen nodes; the stopped search's
            # helpers had counted far more).
            e.send("position " + middle)
            e.send("go infinite")
            early = e.quiet(0.5)
            e.send("stop")
            finish(e, middle, 5, early)
            s, _ = search(e, middle, "depth 1")
            first = int(s.infos[0]["nodes"]) if s.infos else -1
            check("Threads 4: after a stopped search, depth 1 counts its own nodes", 0 < first < 20000,
                  repr(s.lines[:1]))
    e.send("setoption name Threads value 1")

    # go perft stops at "stop", with the root moves it finished and an info string, and the
    # program ends at "quit" during one.
    e.send("position startpos")
    sent = e.send("go perft 8")
    e.quiet(0.3)
    sent = e.send("stop")
    stamp, seen, _ = e.expect(r"Nodes searched: \d+", 10)
    check("go perft 8 stops at stop within 2 s", stamp - sent < 2.0 * slack and
          any(re.fullmatch(r"info string perft stopped: \d+ of \d+ root moves counted", l) for l in seen),
          "%.3f %r" % (stamp - sent, seen[-3:]))

    # After a second of searching it names the move it searches, not before. The name comes
    # when a root move begins after that second: the first move of the next iteration can take
    # many seconds on a loaded machine, so the wait for it is long.
    e.send("position " + middle)
    sent = e.send("go infinite")
    stamp, seen, _ = e.expect(r"info depth \d+ currmove .*", 120)
    e.send("stop")
    finish(e, middle, 5, seen)
    # (The engine's clock counts whole milliseconds: two of its readings a second apart can
    # differ by 1000 when only 999.1 ms have passed.)
    check("the first current move is named after a second", stamp - sent >= 0.999,
          "%.4f" % (stamp - sent))

    # MultiPV: per depth that many lines, numbered in order, best first, each a different move.
    # With more lines than moves to search (searchmoves, or 256 of them), each move once.
    multipv = [
        (3, positions[1], "depth 5"),
        (3, positions[3], "depth 5"),
        (3, positions[4], "depth 6"),
        (3, "startpos", "depth 4 searchmoves e2e4 d2d4"),
        (256, "startpos", "depth 3"),
    ]
    for lines, p, go in multipv:
        e.send("setoption name MultiPV value %d" % lines)
        s, _ = search(e, p, go)
        root = set(go.split(" searchmoves ")[1].split()) if "searchmoves" in go \
            else judge.legal_moves(p)
        width = min(lines, len(root))
        depths = s.by_depth()
        bad = [(d, [(m["multipv"], m["score"], m["pv"].split()[0]) for m in ms])
               for d, ms in depths.items()
               if [int(m["multipv"]) for m in ms] != list(range(1, width + 1))
               or len({m["pv"].split()[0] for m in ms}) != width
               or not {m["pv"].split()[0] for m in ms} <= root
               or any(score_value(a["score"]) < score_value(b["score"]) for a, b in zip(ms, ms[1:]))]
        check("MultiPV %d, go %s: %d lines per depth, distinct moves, best first (%s)"
              % (lines, go, width, p), depths and not bad, repr(bad[:2]))
    e.send("setoption name MultiPV value 1")

    # searchmoves: the best move and every line among the moves named; a word that is no
    # legal move is left out with an info string.
    for p, moves, left_out in SEARCHMOVES:
        s, _ = search(e, p, "depth 4 searchmoves " + moves)
        allowed = set(moves.split()) - set(left_out)
        notes = [l for l in s.lines if l.startswith("info string")]
        check("go searchmoves %s plays one of them (%s)" % (moves, p),
              s.best in allowed and all(m["pv"].split()[0] in allowed for m in s.infos),
              "%s %r" % (s.best, s.depth_lines))
        check("go searchmoves %s leaves out %r" % (moves, left_out),
              notes == ["info string searchmoves: %s is no legal move here, left out" % w for w in left_out],
              repr(notes))

    # No legal move: a depth-0 line and bestmove 0000 (fairy-stockfish agrees there is none).
    for p, score in NO_MOVES[variant]:
        s, _ = search(e, p, "depth 3")
        check("no legal move: score %s, bestmove 0000 (%s)" % (score, p),
              not judge.legal_moves(p) and s.best == "0000"
              and s.depth_lines == ["info depth 0 score " + score], repr(s.lines))

    # go perft: the same moves and counts as fairy-stockfish's.
    for p in (positions[2], positions[3], positions[4]):
        e.send("position " + p)
        e.send("go perft 3")
        _, seen, m = e.expect(r"Nodes searched: (\d+)")
        mine = {l.split(":")[0]: int(l.split(":")[1]) for l in seen if re.fullmatch(r"\S+: \d+", l)}
        theirs, total = judge.perft(p, 3)
        check("go perft 3 as fairy-stockfish's (%s)" % p, mine == theirs and int(m[1]) == total,
              "%r %s / %r %d" % (mine, m[1], theirs, total))

    # The fifty-move rule, each position a game of its own.
    for fen, pattern in FIFTY_MOVES:
        p = "fen " + fen.format(king=KING_STEP[variant])
        e.send("ucinewgame")
        s, _ = search(e, p, "depth 4")
        scores = [m["score"] for m in s.infos]
        want = [pattern[min(k, len(pattern) - 1)] for k in range(len(scores))]
        fits = {"0": lambda v: v == 0, "+": lambda v: v >= 300, "-": lambda v: v <= -300}
        check("fifty-move rule: %s scores %s" % (p, pattern),
              len(scores) == 4 and all(fits[w](score_value(t)) for w, t in zip(want, scores)),
              repr(scores))

    # A refused position leaves none: go answers bestmove 0000 until a position it takes; the
    # longest game it takes is searched.
    for p, note in REFUSED:
        e.send("position startpos")
        e.send(("position " + p).strip())
        _, seen, _ = e.expect(r"info string .*", 5)
        e.send("go depth 3")
        _, s = finish(e, p, 5)
        check("position %s is refused" % p[:60],
              len(seen) == 1 and re.fullmatch("info string " + note, seen[0]), repr(seen))
        check("go after position %s: no position to search" % p[:60],
              s.lines == ["info string there is no position to search: send a position first"]
              and s.best == "0000", repr(s.lines + [s.best]))
    s, _ = search(e, LONG_GAME, "depth 3")
    check("a game of 1,200 plies is searched", s.best != "0000" and s.infos, repr(s.lines[-2:]))

    # Valid values at the ends of the ranges are taken silently (the largest Hash aside: a
    # table of 4 GB); 256 lines were searched above.
    for name, value in (("Threads", max_threads), ("Threads", 1), ("MultiPV", 256), ("MultiPV", 1),
                        ("Hash", 1), ("Hash", 16), ("Ponder", "false"), ("Clear Hash", None)):
        e.send("setoption name %s%s" % (name, "" if value is None else " value %s" % value))
    e.send("isready")
    _, seen, _ = e.expect("readyok", 5)
    check("values within the ranges are taken silently", seen == ["readyok"], repr(seen))
    check("exits with status 0 on quit", e.close() == 0)

    # A fresh program's first search (its equality with the console program's "test", with the
    # console's table, is a unit test); again after a game with other options, once they are
    # back and ucinewgame has emptied the table, under the same frozen clock.
    e, _ = start(binary, variant, frozen=True)
    s, _ = search(e, "startpos", "depth 4")

    def as_depth_4(s):
        return [(int(m["depth"]), int(m["score"].split()[1]), int(m["nodes"])) for m in s.infos], s.best

    fresh = as_depth_4(s)
    check("go depth 4 reports four iterations and plays a move", len(fresh[0]) == 4 and fresh[1] != "0000",
          repr(fresh))

    # The table between searches: kept (the same search again needs fewer nodes), emptied by
    # Clear Hash and by a new size; the share of it filled follows its size. (The modern
    # search needs depth 14 to fill a share of 64 MB that hashfull shows.)
    def nodes_and_fill(s):
        return int(s.infos[-1]["nodes"]), int(s.infos[-1]["hashfull"])

    e.send("ucinewgame")
    first = search(e, middle, "depth %d" % TABLE_DEPTH)[0]
    again = search(e, middle, "depth %d" % TABLE_DEPTH)[0]
    check("the table is kept between searches", nodes_and_fill(again)[0] < nodes_and_fill(first)[0],
          "%r / %r" % (nodes_and_fill(again), nodes_and_fill(first)))
    fills = {}
    for command in ("setoption name Clear Hash", "setoption name Hash value 1",
                    "setoption name Hash value 64", "setoption name Hash value 16"):
        e.send(command)
        s = search(e, middle, "depth %d" % TABLE_DEPTH)[0]
        fills[command] = nodes_and_fill(s)
        if command.endswith(("Clear Hash", "value 16")):
            check("after %s the search is the first one's" % command,
                  [m.group(0) for m in s.infos] == [m.group(0) for m in first.infos],
                  "%r / %r" % (nodes_and_fill(s), nodes_and_fill(first)))
    fill = [fills["setoption name Hash value %d" % mb][1] for mb in (1, 16, 64)]
    check("hashfull falls as Hash grows (1, 16, 64 MB)", fill[0] > fill[1] > fill[2], repr(fills))

    # Helpers search too: with Threads 4 the same search counts other nodes (theirs added).
    e.send("setoption name Threads value 4")
    e.send("ucinewgame")
    helped = search(e, middle, "depth %d" % TABLE_DEPTH)[0]
    check("with Threads 4 the helpers' nodes count", nodes_and_fill(helped)[0] != nodes_and_fill(first)[0],
          "%r" % (nodes_and_fill(helped),))
    e.send("setoption name MultiPV value 3")
    e.send("setoption name Hash value 64")
    search(e, positions[3], "depth 5")
    for command in ("Threads value 1", "MultiPV value 1", "Hash value 16"):
        e.send("setoption name " + command)
    e.send("ucinewgame")
    s, _ = search(e, "startpos", "depth 4")
    check("after ucinewgame go depth 4 again searches as a fresh program does", as_depth_4(s) == fresh,
          "%r / %r" % (as_depth_4(s), fresh))
    e.close()

    # Bad input changes nothing: the same searches before and after it, under a frozen clock.
    # Each bad option value gets its info string.
    e, _ = start(binary, variant, frozen=True)
    base = clockless(search(e, middle, "depth 3")[0])
    e.send("ucinewgame")
    e.send("position " + middle)
    for line in [b"\n", b"   \t \n", b"foo bar\n", b"stop\n", b"ponderhit\n", b"ucinewgamex\n",
                 b"Go depth 3\n", b"\xff\xfe\x00 go\n", b"x" * 200000 + b"\n"]:
        e.send(line)
    options = []
    for name, (low, high) in spins.items():
        for value in (str(low - 1), str(high + 1), "1.5", "abc", ""):
            options.append(("setoption name %s value %s" % (name, value),
                            spin_refusal(name, value, low, high)))
    options += [
        ("setoption name move overhead value 5001", spin_refusal("Move Overhead", "5001", 0, 5000)),
        ("setoption name Threads value " + "9" * 50,
         spin_refusal("Threads", "9" * 40 + "...", 1, max_threads)),
        ("setoption name Ponder value yes", "info string Ponder is true or false, not yes: it stays as it was"),
        ("setoption name Ponder value", "info string Ponder is true or false, not nothing: it stays as it was"),
        ("setoption name UCI_Variant value shogi",
         "info string UCI_Variant is chess or knightmate, not shogi: it stays as it was"),
        ("setoption name UCI_Variant",
         "info string UCI_Variant is chess or knightmate, not nothing: it stays as it was"),
        ("setoption name Nonsense value 7", "info string no such option: Nonsense"),
        ("setoption name Clear", "info string no such option: Clear"),
        ("setoption", "info string no such option: (no name)"),
        ("setoption name", "info string no such option: (no name)"),
    ]
    for command, _ in options:
        e.send(command)
    e.send("isready")
    _, seen, _ = e.expect("readyok", 5)
    wrong = [(c, n, got) for (c, n), got in zip(options, seen[:-1]) if n != got]
    check("each bad option gets its info string, and bad input nothing else",
          len(seen) == len(options) + 1 and not wrong, repr(wrong[:3] or seen[len(options):]))
    e.send("go depth 3")
    after = clockless(finish(e, middle)[1])
    check("bad input changes nothing", after == base, "%r / %r" % (after, base))
    check("exits with status 0 at the end of its input", e.close() == 0)

    # What every search showed. Its lines well formed: seldepth no less than depth, hashfull
    # in permille, nps where time is not 0 and from the nodes and time; the depths in order;
    # the last line of the best line (multipv 1) starts with bestmove's move, and the ponder
    # move is that line's second move where it has one; each current move searched at the
    # depth after the last one shown, numbered among the legal moves.
    malformed, unordered, last_pv, ponder_pv, currmove = [], [], [], [], []
    lines = []
    for s in SEARCHES:
        for l in s.depth_lines:
            m = INFO_RE.fullmatch(l)
            ok = CURRMOVE_RE.fullmatch(l) or NO_MOVE_RE.fullmatch(l) or m and (
                int(m["seldepth"]) >= int(m["depth"]) and int(m["hashfull"]) <= 1000
                and (m["nps"] is None) == (m["time"] == "0")
                and (m["nps"] is None or int(m["nps"]) == int(m["nodes"]) * 1000 // int(m["time"])))
            if not ok:
                malformed.append(l)
        depths = [int(m["depth"]) for m in s.infos]
        if depths != sorted(depths):
            unordered.append(depths)
        main_lines = s.main_lines()
        if s.best != "0000":
            pv = main_lines[-1]["pv"].split() if main_lines else []
            if not pv or pv[0] != s.best:
                last_pv.append((s.position[:40], s.go, s.best, pv[:2]))
            if len(pv) >= 2 and s.ponder != pv[1]:
                ponder_pv.append((s.position[:40], s.go, s.best, s.ponder, pv[:2]))
        shown = 0
        for l in s.depth_lines:
            m = INFO_RE.fullmatch(l)
            c = CURRMOVE_RE.fullmatch(l)
            if m:
                shown = int(m["depth"])
            elif c and (int(c["depth"]) != shown + 1 or c["move"] not in judge.legal_moves(s.position)
                        or not 1 <= int(c["number"]) <= len(judge.legal_moves(s.position))):
                currmove.append((s.position[:40], shown, l))
        lines += [(s.position, m["pv"].split()) for m in s.infos]
        if s.best != "0000":
            lines.append((s.position, [s.best] + ([s.ponder] if s.ponder else [])))
    check("all %d searches' info lines are well formed" % len(SEARCHES), not malformed, repr(malformed[:3]))
    check("all searches report their depths in order", not unordered, repr(unordered[:3]))
    check("in every search the last line shown starts with bestmove's move", not last_pv, repr(last_pv[:3]))
    check("in every search the ponder move is the line's second move", not ponder_pv, repr(ponder_pv[:3]))
    check("every current move is legal and searched at the depth in progress", not currmove,
          repr(currmove[:3]))
    bad = [(p[:50], moves, judge.illegal_step(p, moves)) for p, moves in lines]
    bad = [b for b in bad if b[2] is not None]
    check("all %d principal variations, best and ponder moves are legal" % len(lines), not bad,
          repr(bad[:3]))

    passed = sum(results)
    print("%d passed, %d failed" % (passed, len(results) - passed))
    sys.exit(0 if passed == len(results) else 1)


if __name__ == "__main__":
    main()
