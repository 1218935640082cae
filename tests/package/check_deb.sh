#!/usr/bin/env bash
# Builds the Debian package with CPack, checks it with lintian, unpacks it into OUT/root and
# checks that the files lie where Debian expects them, that the manual page renders without
# warnings and that the plugin file names the variants the engine announces to xboard.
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

root=$out/root
dpkg-deb -x "$deb" "$root" || fail "dpkg-deb -x failed"
for f in usr/games/tobrik usr/share/man/man6/tobrik.6.gz usr/share/games/plugins/xboard/tobrik.eng \
         usr/share/games/plugins/logos/tobrik.png usr/share/doc/tobrik/README.md \
         usr/share/doc/tobrik/copyright usr/share/doc/tobrik/changelog.gz; do
  [ -f "$root/$f" ] || fail "the package has no /$f"
done
[ -x "$root/usr/games/tobrik" ] || fail "/usr/games/tobrik is not executable"
outside=$(cd "$root" && find . -mindepth 1 -maxdepth 1 ! -name usr)
[ -z "$outside" ] || fail "files outside /usr: $outside"
for tool in tobrik-perft tobrik-bench; do
  [ -e "$root/usr/games/$tool" ] && fail "the developer tool $tool is in the package"
done

# The manual page renders without a warning.
warnings=$(man --warnings -l "$root/usr/share/man/man6/tobrik.6.gz" 2>&1 > /dev/null)
[ -z "$warnings" ] || fail "man warns about the page: $warnings"
man -l "$root/usr/share/man/man6/tobrik.6.gz" 2>/dev/null | grep -q "EXIT STATUS" ||
  fail "the manual page does not render"

# The plugin file: the format of Debian's plugin files (a first line that names xboard's
# plugin format and its version, the command, the variants), the command found in
# /usr/games, and the variants those that the engine announces in its feature line.
eng=$root/usr/share/games/plugins/xboard/tobrik.eng
[ "$(sed -n 1p "$eng")" = "plugin spec 0.0" ] || fail "the plugin file does not start with 'plugin spec 0.0'"
[ "$(sed -n 2p "$eng")" = tobrik ] || fail "the plugin's command is '$(sed -n 2p "$eng")', not tobrik"
[ "$(wc -l < "$eng")" -eq 3 ] || fail "the plugin file has $(wc -l < "$eng") lines, not 3"
features=$(printf 'xboard\nprotover 2\nquit\n' | "$root/usr/games/tobrik" | grep '^feature ')
announced=$(sed -n 's/.* variants="\([^"]*\)".*/\1/p' <<< "$features" | tr , '\n' | sort | paste -sd,)
listed=$(sed -n 3p "$eng" | tr , '\n' | sort | paste -sd,)
[ -n "$announced" ] || fail "the unpacked engine announced no variants: $features"
[ "$listed" = "$announced" ] || fail "the plugin lists '$listed', the engine announces '$announced'"
echo "plugin: $(sed -n 2p "$eng") plays $(sed -n 3p "$eng")"
echo "package checked: $(cd "$root" && find . -type f | wc -l) files"
