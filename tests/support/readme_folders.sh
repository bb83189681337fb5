#!/bin/sh
# The README's folder list and the tree agree: every folder it names exists,
# every library under src/ and every top-level folder is named, and the
# libraries are listed from the bottom layer up (each after what it links).
set -eu
root="$1"
listed=$(sed -n '/^### Folders/,/^##[^#]/p' "$root/README.md" | grep -o '`[a-z0-9_./-]*/`' | tr -d '`' | sort -u)
status=0
for folder in $listed; do
  [ -d "$root/$folder" ] || { echo "README names $folder, which is not in the tree"; status=1; }
done
for folder in $(cd "$root" && git ls-files | grep / | cut -d/ -f1 | sort -u) \
              $(cd "$root" && git ls-files src | cut -d/ -f1,2 | sort -u); do
  [ -d "$root/$folder" ] || continue
  echo "$listed" | grep -qx "$folder/" || { echo "$folder/ is missing from the README's folder list"; status=1; }
done

# The src/ libraries in the order the list first names them at the start of an item.
order=$(sed -n '/^### Folders/,/^##[^#]/p' "$root/README.md" | sed -n 's|^- `\(src/[a-z0-9_]*\)/`.*|\1|p')
# The folder that defines a ribbonfall:: alias.
folder_of() {
  grep -l "ribbonfall::$1 ALIAS" "$root"/src/*/CMakeLists.txt | head -n 1 | sed "s|^$root/||; s|/CMakeLists.txt$||"
}
position() { echo "$order" | grep -nx "$1" | cut -d: -f1; }
for library in $order; do
  here=$(position "$library")
  for alias in $(grep -o 'ribbonfall::[a-z_]*' "$root/$library/CMakeLists.txt" | sed 's/ribbonfall:://' | sort -u); do
    below=$(folder_of "$alias")
    [ -n "$below" ] && [ "$below" != "$library" ] || continue
    at=$(position "$below")
    if [ -z "$at" ] || [ "$at" -gt "$here" ]; then
      echo "$library/ links $below/ (ribbonfall::$alias), which the README lists after it"; status=1
    fi
  done
done
[ "$status" = 0 ] && echo "README folder list matches the tree"
exit "$status"
