#!/usr/bin/env bash
# The command line of a program: --help and --version answer on standard output with exit
# status 0 and start nothing; the console program's --search=classic and --search=modern
# start it (with that search); any other argument is refused on standard error with status 2.
# No argument at all is the program itself (the transcripts and the UCI client test it).
# Usage: arguments.sh PROGRAM NAME VERSION
set -u
program=$1 name=$2 version=$3
failed=0 passed=0
out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT

# run ARG...: the program with these arguments and a line on its input that either program,
# once started, answers ("uci": tobrik-uci its id lines, tobrik its banner and a complaint);
# sets $status, "$out" and "$err".
run() { printf 'uci\n' | timeout 20 "$program" "$@" > "$out" 2> "$err"; status=$?; }
check() {  # WHAT COMMAND...: counts and reports one check
  local what=$1; shift
  if "$@"; then
    passed=$((passed + 1)); echo "ok: $what"
  else
    failed=$((failed + 1))
    echo "FAILED: $what (status $status; stdout: $(head -c 300 "$out"); stderr: $(head -c 300 "$err"))"
  fi
}
started_nothing() { ! grep -q -e '^id name' -e '^Tobrik ' -e '^tobrik> ' "$out"; }

# Only the console program chooses its search on the command line.
usage="Usage: $name [--help | --version]"
[ "$name" = tobrik ] && usage="Usage: $name [--search=classic|modern | --help | --version]"
run --help
check "--help: status 0, nothing on standard error" test "$status" -eq 0 -a ! -s "$err"
check "--help: the usage line first" test "$(head -1 "$out")" = "$usage"
check "--help: both options described" grep -q -- '^  --version  ' "$out"
check "--help: names the manual page" grep -q "man 6 $name\." "$out"
check "--help: starts nothing" started_nothing
run --version
check "--version: status 0, nothing on standard error" test "$status" -eq 0 -a ! -s "$err"
check "--version: starts nothing" started_nothing
check "--version: the name and version, then the author" \
      test "$(cat "$out")" = "$name (Tobrik) $version"$'\n'"Written by Lorrak."

if [ "$name" = tobrik ]; then
  run --help
  check "--help: --search described" grep -q -- '^  --search=modern  ' "$out"
  for kind in classic modern; do
    # "test 3" at the prompt: a search's lines, whichever search runs.
    printf 'test 3\nquit\n' | timeout 20 "$program" --search=$kind > "$out" 2> "$err"; status=$?
    check "--search=$kind: starts the program, which searches" \
          test "$status" -eq 0 -a ! -s "$err" -a "$(grep -c '^3 [+-][0-9]' "$out")" -eq 1
  done
  # The modern search is another search: other node counts from the same position. (The
  # searches' noise is seeded from the clock: frozen, every run below searches alike.)
  # (Under the address sanitizer the clock's preloaded library comes before its runtime.)
  frozen() { ASAN_OPTIONS=${ASAN_OPTIONS:-}${ASAN_OPTIONS:+:}verify_asan_link_order=0 \
               timeout 20 faketime -f '2026-01-01 00:00:00' "$@"; }
  classic=$(printf 'test 5\nquit\n' | frozen "$program" --search=classic | grep '^5 ' | cut -d' ' -f4)
  modern=$(printf 'test 5\nquit\n' | frozen "$program" --search=modern | grep '^5 ' | cut -d' ' -f4)
  status=0
  check "--search=modern searches otherwise than --search=classic ($modern and $classic nodes at depth 5)" \
        test -n "$modern" -a -n "$classic" -a "$modern" != "$classic"
  # Started as Tobrik-modern (the installed link, whose plugin file xboard lists) it plays the
  # modern search; --search=classic still gives the classic one back.
  link_dir=$(mktemp -d)
  ln -s "$(cd "$(dirname "$program")" && pwd)/$(basename "$program")" "$link_dir/Tobrik-modern"
  linked=$(printf 'test 5\nquit\n' | frozen "$link_dir/Tobrik-modern" | grep '^5 ' | cut -d' ' -f4)
  linked_classic=$(printf 'test 5\nquit\n' | frozen "$link_dir/Tobrik-modern" --search=classic | grep '^5 ' | cut -d' ' -f4)
  renamed=$(printf 'test 5\nquit\n' | (cd "$link_dir" && PATH=$link_dir:$PATH frozen Tobrik-modern) | grep '^5 ' | cut -d' ' -f4)
  rm -rf "$link_dir"
  check "as Tobrik-modern: the modern search, by path and from PATH ($linked, $renamed nodes), classic with --search=classic ($linked_classic)" \
        test -n "$modern" -a "$linked" = "$modern" -a "$renamed" = "$modern" -a "$linked_classic" = "$classic"
fi

# Wrong arguments: WORDS (split at blanks; "" for one empty argument), the one the message
# names, and how it names it.
while IFS='|' read -r args wrong kind; do
  read -r -a words <<< "$args"
  [ -n "$args" ] || words=("")
  run "${words[@]}"
  check "'$args': status 2, nothing on standard output" test "$status" -eq 2 -a ! -s "$out"
  check "'$args': '$name: $kind '$wrong'' and the way to the help on standard error" \
        test "$(cat "$err")" = "$name: $kind '$wrong'"$'\n'"Try '$name --help' for more information."
done <<'CASES'
--frobnicate|--frobnicate|unknown option
-x|-x|unknown option
--HELP|--HELP|unknown option
xboard|xboard|unexpected argument
-|-|unexpected argument
||unexpected argument
--help --version|--version|unexpected argument
--version extra|extra|unexpected argument
--search|--search|unknown option
CASES

# The console program's --search: a value it does not know, or more after it, is refused;
# the UCI program has no such option (its search is an option of the protocol).
if [ "$name" = tobrik ]; then
  while IFS='|' read -r args message; do
    read -r -a words <<< "$args"
    run "${words[@]}"
    check "'$args': status 2, nothing on standard output" test "$status" -eq 2 -a ! -s "$out"
    check "'$args': '$message'" test "$(cat "$err")" = "$name: $message"$'\n'"Try '$name --help' for more information."
  done <<'CASES'
--search=fast|invalid argument 'fast' for '--search' (classic or modern)
--search=|invalid argument '' for '--search' (classic or modern)
--search=Modern|invalid argument 'Modern' for '--search' (classic or modern)
--search=modern extra|unexpected argument 'extra'
--search=modern --search=classic|unexpected argument '--search=classic'
CASES
else
  run --search=modern
  check "--search=modern: an unknown option" test "$status" -eq 2 -a \
        "$(head -1 "$err")" = "$name: unknown option '--search=modern'"
fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
