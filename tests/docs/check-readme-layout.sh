#!/usr/bin/env bash
# The README's table of the source layout names every source file of every folder under src/,
# in that folder's row, and names no file that is not there.
set -u
top=$1
readme="$top/README.md"
status=0
while IFS= read -r dir; do
  rel=${dir#"$top/"}
  row=$(grep -F "| \`$rel/\`" "$readme" | head -n 1)
  if [ -z "$row" ]; then
    echo "README: no row for $rel/"
    status=1
    continue
  fi
  for file in "$dir"/*.h "$dir"/*.cpp; do
    [ -e "$file" ] || continue
    name=$(basename "$file")
    name=${name%.*}
    if ! grep -qF "\`$name\`" <<<"$row"; then
      echo "README: the row of $rel/ does not name $name"
      status=1
    fi
  done
  for named in $(grep -oE '`[A-Za-z]+`' <<<"${row#*|*|}" | tr -d '`'); do
    if [ ! -e "$dir/$named.h" ] && [ ! -e "$dir/$named.cpp" ]; then
      echo "README: the row of $rel/ names $named, which is not there"
      status=1
    fi
  done
done < <(find "$top/src" -mindepth 1 -type d ! -name data | sort)
exit $status
