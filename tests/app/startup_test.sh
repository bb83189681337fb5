#!/usr/bin/env bash
# Start-up failures end with status 101 and one line of our own on standard error.
set -u
bin="$1"
err=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$bin" 2>&1 >/dev/null); rc=$?
ours=$(printf '%s\n' "$err" | grep -c '^Ribbonfall: ')
if [ "$rc" = 101 ] && [ "$ours" = 1 ]; then
  echo "1 passed, 0 failed"
else
  printf 'status %s, %s line(s) of ours in:\n%s\n' "$rc" "$ours" "$err"
  echo "0 passed, 1 failed"
  exit 1
fi
