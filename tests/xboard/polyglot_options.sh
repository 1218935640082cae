#!/usr/bin/env bash
# xboard's cores and memory reach tobrik-uci through polyglot as Threads and Hash: a game in
# xboard with -smpCores 4 -defaultHashSize 64 from a position where the engine mates at once,
# the engine's input recorded on the way in.
# Usage: polyglot_options.sh XBOARD_MATCH TOBRIK_UCI OUT_DIR
set -u
match=$1 engine=$(realpath "$2") out=$(realpath -m "$3")
fail() { echo "FAILED: $*"; exit 1; }
mkdir -p "$out"
wrapper=$out/recorded-tobrik-uci
printf '#!/bin/sh\ntee "%s" | "%s"\n' "$out/uci-input.txt" "$engine" > "$wrapper"
chmod +x "$wrapper"
"$match" --engine "$wrapper" --uci --games 1 --variant normal --tc 40/0:30 \
  --fen "6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1" --out "$out/match" \
  --xboard-option=-smpCores --xboard-option=4 --xboard-option=-defaultHashSize --xboard-option=64 ||
  fail "the match reported a problem (see $out/match)"
grep -qx "setoption name Threads value 4" "$out/uci-input.txt" || fail "no Threads 4 reached the engine"
# xboard asks for 4 MB more than its hash size (memory 68), which polyglot passes on as Hash:
# the largest table of a power of two of 8-byte entries in 68 MB is one of 64 MB.
hash=$(sed -n 's/^setoption name Hash value \([0-9]*\)$/\1/p' "$out/uci-input.txt" | tail -1)
[ -n "$hash" ] && [ "$hash" -ge 64 ] && [ "$hash" -lt 128 ] || fail "Hash '$hash' reached the engine, not 64 to 127"
echo "xboard -smpCores 4 -defaultHashSize 64 reached tobrik-uci as Threads 4 and Hash $hash (a table of 64 MB)"
