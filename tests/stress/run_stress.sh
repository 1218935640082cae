#!/usr/bin/env bash
# run_stress.sh TOBRIK CASE: runs the program on one session under a frozen clock, fails on
# a non-zero exit status (a sanitizer report included) and checks the output against
# CASE.expect when there is one. The session is CASE itself, or what CASE writes when it is
# a .gen script.
#
# CASE.expect holds one check per line (empty lines and lines starting with # are skipped):
#   REGEX          some output line after the one matched by the previous such check
#                  matches REGEX (grep -E); so these checks follow the output in order
#   count N REGEX  exactly N lines of the whole output match REGEX
#   never REGEX    no line of the output matches REGEX
set -u
bin=$1
case_file=$2
expect=${case_file%.*}.expect
input=$(mktemp)
out=$(mktemp)
trap 'rm -f "$input" "$out"' EXIT
# The sanitizer runtime must otherwise come first in the list of preloaded libraries.
export ASAN_OPTIONS=${ASAN_OPTIONS:-}${ASAN_OPTIONS:+:}verify_asan_link_order=0

if [[ $case_file == *.gen ]]; then
  bash "$case_file" > "$input" || { echo "cannot write the session"; exit 1; }
else
  cp "$case_file" "$input"
fi
faketime -f '2026-01-01 00:00:00' "$bin" < "$input" > "$out"
status=$?
if [ "$status" -ne 0 ]; then
  echo "exit status $status; the output ends:"
  tail -c 2000 "$out"
  exit 1
fi
[ -f "$expect" ] || exit 0

fail=0
line=0  # the output line matched by the last ordered check
while IFS= read -r check; do
  if [ -z "$check" ] || [[ $check == \#* ]]; then continue; fi
  case $check in
    "count "*)
      rest=${check#count }
      n=${rest%% *}
      re=${rest#* }
      got=$(grep -a -c -E -e "$re" "$out")
      if [ "$got" != "$n" ]; then
        echo "expected $n lines matching /$re/, found $got"
        fail=1
      fi
      ;;
    "never "*)
      re=${check#never }
      if grep -a -q -E -e "$re" "$out"; then
        echo "unexpected line matching /$re/:"
        grep -a -m 3 -E -e "$re" "$out"
        fail=1
      fi
      ;;
    *)
      found=$(tail -n +"$((line + 1))" "$out" | grep -a -n -m 1 -E -e "$check" | cut -d: -f1)
      if [ -z "$found" ]; then
        echo "no line matching /$check/ after output line $line"
        fail=1
      else
        line=$((line + found))
      fi
      ;;
  esac
done < "$expect"
if [ "$fail" -ne 0 ]; then
  echo "the output ends:"
  tail -n 30 "$out" | cut -c 1-200
fi
exit "$fail"
