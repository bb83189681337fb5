#!/usr/bin/env bash
# The .deb that `make package` makes: its control fields and dependencies,
# no maintainer scripts, only the program's files under /usr, and the program
# runs once unpacked.
# Usage: deb.sh BUILD_DIR VERSION APP_ID
set -euo pipefail
build=$(cd "$1" && pwd)
version=$2
id=$3
source "$(dirname "$0")/lib.sh"
require_tools cpack dpkg-deb dpkg desktop-file-validate appstreamcli man readelf ldd python3

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cpack --config "$build/CPackConfig.cmake" -B "$tmp/out" >"$tmp/cpack.log" 2>&1 ||
    { cat "$tmp/cpack.log" >&2; exit 1; }
deb=$tmp/out/ribbonfall_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || { echo "FAIL: no $(basename "$deb") in: $(ls "$tmp/out")" >&2; exit 1; }

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = ribbonfall ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', not $version"
[ "$(field Section)" = video ] || fail "Section is '$(field Section)'"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Description)" ] || fail "no Description"
# Package names alone, without versions or alternatives' bars.
depends=" $(field Depends | tr ',|' '\n\n' | sed 's/(.*)//; s/^ *//; s/ *$//' | tr '\n' ' ') "
for needed in libc6 libstdc++6 libqt6webenginecore6 libqt6webenginecore6-bin libharfbuzz0b libfribidi0 libfontconfig1 \
    libcurl4 fonts-noto-cjk fonts-dejavu-core qt6-translations-l10n; do
    [[ "$depends" == *" $needed "* ]] || fail "Depends lacks $needed: $(field Depends)"
done

# Installing and removing runs nothing of ours: no maintainer scripts.
dpkg-deb -e "$deb" "$tmp/control"
extra=$(ls "$tmp/control" | grep -vx -e control -e md5sums || true)
[ -z "$extra" ] || fail "control files beyond control and md5sums: $extra"

listing=$(dpkg-deb -c "$deb")
paths=$(awk '{print $6}' <<<"$listing")
outside=$(grep -v -e '^\./$' -e '^\./usr/$' -e '^\./usr/bin/' -e '^\./usr/lib/$' -e '^\./usr/lib/ribbonfall/' \
    -e '^\./usr/share/' <<<"$paths" || true)
[ -z "$outside" ] || fail "files outside the program's folders: $outside"
owners=$(awk '{print $2}' <<<"$listing" | sort -u)
[ "$owners" = root/root ] || fail "files not owned by root: $owners"
for path in ./usr/bin/ribbonfall ./usr/lib/ribbonfall/ribbonfall-window.so ./usr/lib/ribbonfall/ribbonfall-fonts.so \
    "./usr/share/applications/$id.desktop" "./usr/share/metainfo/$id.metainfo.xml" \
    "./usr/share/icons/hicolor/scalable/apps/$id.svg" ./usr/share/man/man1/ribbonfall.1.gz; do
    grep -qxF "$path" <<<"$paths" || fail "the package lacks $path"
done

dpkg-deb -x "$deb" "$tmp/root"
check_desktop_files "$tmp/root/usr" "$id" "$version"
check_modules_installed "$tmp/root/usr" "$build"
check_binaries "$tmp/root" "$build"
check_program_runs "$tmp/root/usr" "$version" "$tmp"
finish
