#!/usr/bin/env bash
# time_guard.sh TOBRIK: "st 1" gives a budget of 1000 ms; on a board crowded with queens the
# first iteration of "test 32" takes most of a second and the second one minutes. Under a
# running clock the search must abandon the second iteration at four times the budget: the
# session ends within about four seconds (or just after the first iteration, where that alone
# outlasts the budget), its last search line is that of the first iteration, and the position
# is unchanged ("ls" lists the same moves before and after).
set -u
out=$(mktemp)
trap 'rm -f "$out" "$out".*' EXIT
export ASAN_OPTIONS=${ASAN_OPTIONS:-}${ASAN_OPTIONS:+:}verify_asan_link_order=0
session='force
fen qqqqkqqq/qqqq1qqq/8/8/8/8/QQQQ1QQQ/QQQQKQQQ w - -
ls
st 1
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
lines=$(grep -a -c -E '^[0-9]+ [-+][0-9]+\.[0-9]{2} [0-9]+ [0-9]+ ' "$out")
first=$(grep -a -m 1 -E '^1 [-+][0-9]+\.[0-9]{2} [0-9]+ [0-9]+ ' "$out")
[ "$lines" -eq 1 ] || { echo "$lines search lines, expected the first iteration's alone"; fail=1; }
first_ms=$(echo "$first" | cut -d' ' -f3)
limit=$(( (${first_ms:-0} > 4000 ? ${first_ms:-0} : 4000) + 1500 ))
[ "$ms" -le "$limit" ] || { echo "the session took $ms ms, more than $limit"; fail=1; }
awk -v out="$out" '/moves are:/{k++; n=1; next} / moves?$/{n=0} n{print | ("sort > " out "." k)}' "$out"
cmp -s "$out.1" "$out.2" && [ -s "$out.1" ] || { echo "the position changed"; fail=1; }
if [ "$fail" -ne 0 ]; then
  echo "output:"; tail -n 30 "$out"
  exit 1
fi
echo "ended after $ms ms; first iteration: $first"
