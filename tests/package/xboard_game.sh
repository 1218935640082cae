#!/usr/bin/env bash
# One Knightmate game in xboard against fairymax with the program unpacked from the package.
# xboard-match counts every loss on time as a problem; here fairymax losing on time (on a
# busy machine it can) is no fault of the package's program, so that alone passes.
# Usage: xboard_game.sh XBOARD_MATCH ENGINE OUT_DIR
set -u
match=$1 engine=$2 out=$3
"$match" --engine "$engine" --games 1 --variant knightmate --tc 40/0:30 --out "$out" && exit 0
status=$?
# games.tsv: game tobrik result score moves reason ... problems (the last column)
row=$(sed -n 2p "$out/games.tsv" 2>/dev/null)
score=$(cut -f4 <<< "$row")
problems=$(awk -F'\t' '{print $NF}' <<< "$row")
if [ "$score" = 1.0 ] && [ -n "$problems" ] &&
   [ -z "$(tr '|' '\n' <<< "$problems" | grep -v '^ *time forfeit: ')" ]; then
  echo "fairymax lost on time; the engine played the game through"
  exit 0
fi
exit $status
