#!/usr/bin/env bash
# Builds the Debian package with CPack, checks it with lintian, unpacks it into OUT/root and
# checks that the files lie where Debian expects them, that the description names both
# programs, that the manual pages render without warnings and that each plugin file names
# the variants its program announces to xboard (tobrik-uci's through polyglot).
# Usage: check_deb.sh CPACK CPACK_CONFIG VERSION OUT
set -u
cpack=$1 config=$2 version=$3 out=$4
fail() { echo "FAILED: $*"; exit 1; }

rm -rf "$out"
mkdir -p "$out"
"$cpack" --config "$config" -G DEB -B "$out/deb" > "$out/cpack.log" 2>&1 ||
  { cat "$out/cpack.log"; fail "cpack failed"; }
deb=$out/deb/tobrik_${version}_amd64.deb
[ -f "$deb" ] || fail "cpack made no $(basename "$deb"): $(ls "$out/deb")"
echo "package: $deb"

# lintian: no errors. Its warnings and notes are shown but allowed.
lintian --tag-display-limit 0 "$deb" > "$out/lintian.log" 2>&1
sed -e '/running with root privileges/d' "$out/lintian.log"
grep -q '^E: ' "$out/lintian.log" && fail "lintian reports errors"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = tobrik ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Section)" = games ] || fail "Section: $(field Section)"
[ "$(field Architecture)" = amd64 ] || fail "Architecture: $(field Architecture)"
case $(field Maintainer) in *"<"*@*">") ;; *) fail "Maintainer: $(field Maintainer)" ;; esac
case $(field Depends) in *libc6*) ;; *) fail "Depends (from shlibdeps) lacks libc6: $(field Depends)" ;; esac
[ "$(field Description | wc -l)" -ge 3 ] || fail "no long description"
for program in tobrik tobrik-uci; do
  field Description | grep -q "^ \+\* $program, " || fail "the description does not name $program"
done

root=$out/root
dpkg-deb -x "$deb" "$root" || fail "dpkg-deb -x failed"
for f in usr/games/tobrik usr/games/tobrik-uci \
         usr/share/man/man6/tobrik.6.gz usr/share/man/man6/tobrik-uci.6.gz \
         usr/share/games/plugins/xboard/tobrik.eng usr/share/games/plugins/xboard/Tobrik-modern.eng \
         usr/share/games/plugins/uci/tobrik-uci.eng \
         usr/share/games/plugins/logos/tobrik.png usr/share/games/plugins/logos/tobrik-uci.png \
         usr/share/games/plugins/logos/Tobrik-modern.png \
         usr/share/doc/tobrik/README.md usr/share/doc/tobrik/copyright usr/share/doc/tobrik/changelog.gz; do
  [ -f "$root/$f" ] || fail "the package has no /$f"
done
for program in tobrik tobrik-uci; do
  [ -x "$root/usr/games/$program" ] || fail "/usr/games/$program is not executable"
  [ "$("$root/usr/games/$program" --version | head -1)" = "$program (Tobrik) $version" ] ||
    fail "$program --version: $("$root/usr/games/$program" --version 2>&1 | head -1)"
done
# Tobrik-modern, the name xboard lists for the modern search, is a link beside tobrik that
# plays it: the node count of --search=modern.
[ -L "$root/usr/games/Tobrik-modern" ] && [ "$(readlink "$root/usr/games/Tobrik-modern")" = tobrik ] ||
  fail "/usr/games/Tobrik-modern is not the link 'tobrik': $(ls -l "$root/usr/games/Tobrik-modern" 2>&1)"
nodes_at_5() { printf 'test 5\nquit\n' | "$@" | sed -n 's/^5 [^ ]* [^ ]* \([0-9]*\) .*/\1/p'; }
modern=$(nodes_at_5 "$root/usr/games/tobrik" --search=modern)
linked=$(nodes_at_5 "$root/usr/games/Tobrik-modern")
[ -n "$modern" ] && [ "$linked" = "$modern" ] ||
  fail "Tobrik-modern searched $linked nodes at depth 5, tobrik --search=modern $modern"
outside=$(cd "$root" && find . -mindepth 1 -maxdepth 1 ! -name usr)
[ -z "$outside" ] || fail "files outside /usr: $outside"
for tool in tobrik-perft tobrik-bench; do
  [ -e "$root/usr/games/$tool" ] && fail "the developer tool $tool is in the package"
done

# The manual pages render without a warning.
for page in tobrik tobrik-uci; do
  file=$root/usr/share/man/man6/$page.6.gz
  warnings=$(man --warnings -l "$file" 2>&1 > /dev/null)
  [ -z "$warnings" ] || fail "man warns about $page.6: $warnings"
  man -l "$file" 2>/dev/null | grep -q "EXIT STATUS" || fail "the manual page $page.6 does not render"
done

# The plugin files: the format of Debian's plugin files (a first line that names xboard's
# plugin format and its version, the command, the variants), the command found in
# /usr/games, and the variants those that the program announces in its feature line: tobrik
# itself, tobrik-uci through polyglot, as xboard runs it (-fUCI). xboard reads the plugin
# files of xboard engines in plugins/xboard and those of UCI engines in plugins/uci. The
# variants line names normal chess "chess", as fairymax's does, and puts it first: xboard
# reads no further than the command, and PyChess takes an engine from its plugin file only
# when that line starts with "chess".
check_plugin() {  # PROTOCOL PROGRAM COMMAND...: the command runs the program in xboard mode
  local protocol=$1 program=$2; shift 2
  local eng=$root/usr/share/games/plugins/$protocol/$program.eng
  [ "$(sed -n 1p "$eng")" = "plugin spec 0.0" ] || fail "$program.eng does not start with 'plugin spec 0.0'"
  [ "$(sed -n 2p "$eng")" = "$program" ] || fail "the command of $program.eng is '$(sed -n 2p "$eng")'"
  [ "$(wc -l < "$eng")" -eq 3 ] || fail "$program.eng has $(wc -l < "$eng") lines, not 3"
  case $(sed -n 3p "$eng") in
    chess | chess,*) ;;
    *) fail "the variants of $program.eng, '$(sed -n 3p "$eng")', do not start with chess: PyChess skips the file" ;;
  esac
  local features announced listed
  # It quits once it has said done=1 (a minute at most: a busy machine starts it late).
  local said=$out/features-$program.txt
  : > "$said"
  features=$( (printf 'xboard\nprotover 2\n'
               for _ in $(seq 600); do grep -q '^feature.* done=1' "$said" && break; sleep 0.1; done
               printf 'quit\n') | (cd "$out" && "$@") 2>&1 | tee "$said" | grep '^feature ')
  announced=$(sed -n 's/.* variants="\([^"]*\)".*/\1/p' <<< "$features" | tr , '\n' | sort | paste -sd,)
  listed=$(sed -n 3p "$eng" | tr , '\n' | sed 's/^chess$/normal/' | sort | paste -sd,)
  [ -n "$announced" ] || fail "$program announced no variants: $features"
  [ "$listed" = "$announced" ] || fail "$program.eng lists '$listed' (chess as normal), $program announces '$announced'"
  echo "plugin: $protocol/$program.eng: $(sed -n 2p "$eng") plays $(sed -n 3p "$eng")"
}
check_plugin xboard tobrik "$root/usr/games/tobrik"
check_plugin xboard Tobrik-modern "$root/usr/games/Tobrik-modern"
# polyglot keeps a settings file in the home directory: give it one of its own.
HOME=$out check_plugin uci tobrik-uci /usr/games/polyglot -noini -ec "$root/usr/games/tobrik-uci"
echo "package checked: $(cd "$root" && find . -type f | wc -l) files"
