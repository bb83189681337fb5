#!/usr/bin/env bash
# `cmake --install` into a temporary prefix: the desktop entry, AppStream
# component, icons and manual page are valid, and the installed program runs
# from there with its own modules.
# Usage: install.sh BUILD_DIR VERSION APP_ID
set -euo pipefail
build=$(cd "$1" && pwd)
version=$2
id=$3
source "$(dirname "$0")/lib.sh"
require_tools cmake desktop-file-validate appstreamcli man readelf ldd python3

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/root/usr
cmake --install "$build" --prefix "$prefix" >/dev/null

check_desktop_files "$prefix" "$id" "$version"
check_modules_installed "$prefix" "$build"
check_binaries "$tmp/root" "$build"
check_program_runs "$prefix" "$version" "$tmp"
finish
