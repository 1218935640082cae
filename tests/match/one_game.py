#!/usr/bin/env python3
"""One short game of tobrik-uci, pondering, against fairymax through tools/engine-match: the
game the sanitizer build plays. tobrik-uci must not crash, make an illegal move or write a
sanitizer report (its error output is in the game's log); its clock is not judged, since a
sanitizer build on a busy machine may answer late.

    one_game.py ENGINE_MATCH TOBRIK_UCI OUT_DIR
"""

import json
import os
import re
import subprocess
import sys

FAIRYMAX = "/usr/games/fairymax"
REPORT_RE = re.compile(r"^! tobrik: .*(Sanitizer|runtime error:)", re.M)


def main():
    engine_match, tobrik_uci, out = sys.argv[1:4]
    run = subprocess.run([sys.executable, engine_match, "--out", out,
                          "--engine", f"tobrik:uci:{tobrik_uci}", "--ponder", "tobrik",
                          "--engine", f"fairymax:xboard:{FAIRYMAX}", "--variant", "knightmate",
                          "--tc", "40/0:10", "--games", "1", "--max-plies", "80",
                          "--random-plies", "2", "--timeout", "30"],
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    print(run.stdout, end="")
    problems = []
    if run.returncode != 0:
        problems.append(f"the runner ended with status {run.returncode}")
    try:
        with open(os.path.join(out, "summary.json")) as f:
            summary = json.load(f)
        stats = summary["engines"]["tobrik"]
        if summary["games"] != 1:
            problems.append(f"{summary['games']} games played, not 1")
        if stats["crashes"] or stats["illegal_moves"]:
            problems.append(f"tobrik: {stats}")
    except (OSError, ValueError, KeyError) as error:
        problems.append(f"no summary: {error}")
    logs = os.path.join(out, "logs")
    for name in sorted(os.listdir(logs)) if os.path.isdir(logs) else []:
        with open(os.path.join(logs, name), errors="replace") as f:
            for m in REPORT_RE.finditer(f.read()):
                problems.append(f"{name}: {m[0]}")
    for p in problems:
        print("FAILED:", p)
    print("one game: " + ("passed" if not problems else f"{len(problems)} problems"))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
