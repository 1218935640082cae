#!/usr/bin/env bash
# run_transcript.sh TOBRIK CASE.in: runs the program on CASE.in under a frozen clock and
# compares its whole standard output with CASE.out. With BLESS=1 it writes CASE.out instead.
set -u
bin=$1
case_in=$2
expected=${case_in%.in}.out
actual=$(mktemp)
trap 'rm -f "$actual"' EXIT
# The sanitizer runtime must otherwise come first in the list of preloaded libraries.
export ASAN_OPTIONS=${ASAN_OPTIONS:-}${ASAN_OPTIONS:+:}verify_asan_link_order=0
faketime -f '2026-01-01 00:00:00' "$bin" < "$case_in" > "$actual"
status=$?
if [ "$status" -ne 0 ]; then
  echo "exit status $status"
  exit 1
fi
if [ "${BLESS:-0}" = 1 ]; then
  cp "$actual" "$expected"
  exit 0
fi
diff -u "$expected" "$actual"
