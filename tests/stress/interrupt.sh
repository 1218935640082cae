#!/usr/bin/env bash
# interrupt.sh TOBRIK: an interrupt (SIGINT, Ctrl-C at the console) does not end the
# program, nor does a second one: the session goes on and ends with "quit" and status 0.
set -u
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
export ASAN_OPTIONS=${ASAN_OPTIONS:-}${ASAN_OPTIONS:+:}verify_asan_link_order=0
mkfifo "$dir/in"
"$1" < "$dir/in" > "$dir/out" &
pid=$!
exec 3> "$dir/in"
wait_for() {
  for _ in $(seq 200); do
    grep -a -q -e "$1" "$dir/out" && return 0
    sleep 0.05
  done
  return 1
}
echo "ping 1" >&3
wait_for "pong 1" || { echo "no answer before the interrupt"; kill "$pid"; exit 1; }
kill -INT "$pid"
sleep 0.1
kill -INT "$pid"
sleep 0.1
printf 'ping 2\nquit\n' >&3
exec 3>&-
wait "$pid"
status=$?
if [ "$status" -ne 0 ] || ! grep -a -q "pong 2" "$dir/out"; then
  echo "exit status $status; the output ends:"
  tail -n 5 "$dir/out"
  exit 1
fi
