#!/usr/bin/env bash
# time_guard.sh TOBRIK: a budget of 3700 ms ("time 30000", the xboard clock in centiseconds)
# for "test 32" on a board of pawns about to promote, where depth 7 ends within the budget
# and depth 8 takes several times four of it. Under a running clock the search must abandon
# the iteration still running at four times the budget (or, on a slower machine, stop after
# an iteration that ends past the budget, as always). Checked: the session ends by then, with
# five seconds of room for start-up, the reading of the clock and a busy machine (an iteration
# that is not abandoned runs far longer); the search lines are those of
# consecutive completed iterations, the last one with its principal variation when a later
# iteration was abandoned; and the position is unchanged ("ls" lists the same moves before
# and after).
set -u
out=$(mktemp)
trap 'rm -f "$out" "$out".*' EXIT
export ASAN_OPTIONS=${ASAN_OPTIONS:-}${ASAN_OPTIONS:+:}verify_asan_link_order=0
budget=3700
session='force
fen 4k3/PPPPPPPP/8/8/8/8/pppppppp/4K3 w - -
ls
time 30000
test 32
ls
quit
'
begin=$(date +%s%N)
printf '%s' "$session" | faketime '2026-01-01 00:00:00' "$1" > "$out"
status=$?
ms=$(( ($(date +%s%N) - begin) / 1000000 ))
fail=0
[ "$status" -eq 0 ] || { echo "exit status $status"; fail=1; }
grep -a -E '^[0-9]+ [-+][0-9]+\.[0-9]{2} [0-9]+ [0-9]+ ' "$out" > "$out.lines"
depths=$(cut -d' ' -f1 "$out.lines" | tr '\n' ' ')
expected=$(seq -s ' ' 1 "$(wc -l < "$out.lines")")
[ "$depths" = "$expected " ] || { echo "iterations '$depths', expected '$expected '"; fail=1; }
last=$(tail -n 1 "$out.lines")
last_ms=$(echo "$last" | cut -d' ' -f3)
first_ms=$(head -n 1 "$out.lines" | cut -d' ' -f3)
if [ "${last_ms:-0}" -lt "$budget" ]; then
  how="the iteration after depth ${last%% *} was abandoned"
  [[ $last =~ [0-9]\ \ [a-h][1-8] ]] || { echo "the last line has no principal variation"; fail=1; }
else
  how="depth ${last%% *} ended past the budget"
fi
limit=$(( (${first_ms:-0} > 4 * budget ? ${first_ms:-0} : 4 * budget) + 5000 ))
[ "$ms" -le "$limit" ] || { echo "the session took $ms ms, more than $limit"; fail=1; }
awk -v out="$out" '/moves are:/{k++; n=1; next} / moves?$/{n=0} n{print | ("sort > " out "." k)}' "$out"
cmp -s "$out.1" "$out.2" && [ -s "$out.1" ] || { echo "the position changed"; fail=1; }
if [ "$fail" -ne 0 ]; then
  echo "output:"; grep -a -v -E '^[a-h][1-8][a-h][1-8]' "$out" | tail -n 20
  exit 1
fi
echo "ended after $ms ms: $how"
