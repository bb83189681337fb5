#!/bin/sh
# The README's folder list and the tree agree: every folder it names exists,
# and every library under src/ and every top-level folder is named.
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
[ "$status" = 0 ] && echo "README folder list matches the tree"
exit "$status"
