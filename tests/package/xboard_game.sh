#!/usr/bin/env bash
# One Knightmate game in xboard against fairymax with the program unpacked from the package
# (a game lost only to a late answer is played again, three tries in all).
# Usage: xboard_game.sh XBOARD_MATCH ENGINE OUT_DIR
set -u
exec "$1" --engine "$2" --games 1 --variant knightmate --tc 40/0:30 --tries 3 --out "$3"
