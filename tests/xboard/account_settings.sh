#!/usr/bin/env bash
# A game in xboard for an account whose own settings file would spoil it: ~/.xboardrc with
# "-engineOutputUp true", as a user who opened the Engine Output window has (in -noGUI mode
# xboard then logs "Impossible move" for every line of thinking, a protocol error).
#   account_settings.sh WITH_HOME OUT_DIR XBOARD_MATCH ARG...
# The account is this one with OUT_DIR/account as its home, in a password view of its own
# (tools/with-home): nothing of the real account's is read or written. First xboard, started
# there as a user starts it, must read that ~/.xboardrc (it opens the debug file the file
# names); then XBOARD_MATCH ARG..., started there too, must play its game with no problem,
# its xboard untouched by the file.
set -u
with_home=$1 out=$2
shift 2
fail() { echo "FAILED: $*"; exit 1; }
rm -rf "$out"
mkdir -p "$out/account"
out=$(cd "$out" && pwd)
read_log=$out/account/read-by-xboard.log
cat > "$out/account/.xboardrc" <<EOF
-engineOutputUp true
-debug
-nameOfDebugFile "$read_log"
EOF

# xboard of the account, with no settings of its own: it reads ~/.xboardrc at its start.
setsid "$with_home" "$out/account" xvfb-run -a /usr/games/xboard -noGUI -ncp \
  -saveSettingsOnExit false > "$out/account/xboard.out" 2>&1 &
pid=$!
for _ in $(seq 300); do
  [ -e "$read_log" ] && break
  kill -0 "$pid" 2> /dev/null || break
  sleep 0.1
done
kill -- -"$pid" 2> /dev/null
wait "$pid" 2> /dev/null
[ -e "$read_log" ] ||
  fail "xboard did not read the account's ~/.xboardrc: $(cat "$out/account/xboard.out")"
echo "the account's xboard reads its ~/.xboardrc ($out/account/.xboardrc)"

# The game of the test, for the same account.
"$with_home" "$out/account" "$@" --out "$out/game"
