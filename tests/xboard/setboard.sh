#!/usr/bin/env bash
# A game in xboard from a set-up position: xboard must send the position with "setboard",
# keep it in the PGN's FEN tag, and the engine's first move must be the expected one, a move
# that is legal only in the position given (so it proves the engine plays from it). With
# END "mate" (the default) that move must also win the game at once.
# Usage: setboard.sh XBOARD_MATCH ENGINE OUT_DIR VARIANT TOBRIK_COLOUR FEN EXPECTED_MOVE [END]
set -u
match=$1 engine=$2 out=$3 variant=$4 colour=$5 fen=$6 expected=$7 end=${8:-mate}
summary=$("$match" --engine "$engine" --games 1 --variant "$variant" --tc 40/0:30 --tries 3 \
          --first-colour "$colour" --fen "$fen" --out "$out")
status=$?
echo "$summary"
fail() { echo "FAILED: $*"; exit 1; }
[ $status -eq 0 ] || fail "the match reported a problem (see $out/games.tsv)"
log=$out/game-01/xboard.log
grep -qF ">first : setboard $fen" "$log" || fail "xboard sent no 'setboard $fen'"
grep -qF "[FEN \"$fen\"]" "$out/game-01/game.pgn" || fail "the PGN has no FEN tag for the position"
first=$(grep -m1 -o '<first : move .*' "$log" | cut -d' ' -f4)
[ "$first" = "$expected" ] || fail "the engine's first move was '$first', expected '$expected'"
if [ "$end" = mate ]; then
  case $summary in
    *"Tobrik wins 1, draws 0, losses 0"*) ;;
    *) fail "the game did not end with the engine's mate" ;;
  esac
fi
echo "setboard game from '$fen': first move $first"
