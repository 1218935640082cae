#!/usr/bin/env bash
# read_error.sh TOBRIK: standard input on which every read fails (a directory). The program
# reports each failed read, gives up after 100 in a row as at the end of input, and exits
# with status 0.
set -u
out=$(mktemp)
trap 'rm -f "$out"' EXIT
export ASAN_OPTIONS=${ASAN_OPTIONS:-}${ASAN_OPTIONS:+:}verify_asan_link_order=0
"$1" < "$(dirname "$0")" > "$out"
status=$?
errors=$(grep -a -c -E '^(tobrik> )?error: Is a directory$' "$out")
if [ "$status" -ne 0 ] || [ "$errors" -ne 100 ]; then
  echo "exit status $status, $errors error lines; the output ends:"
  tail -n 5 "$out"
  exit 1
fi
