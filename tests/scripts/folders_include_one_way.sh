#!/usr/bin/env bash
# A library whose folders are its layers: each folder includes only its own headers and
# those of the folders below it. A folder is named with its floor, 0 the top; folders on
# one floor do not include each other. A header included by its bare name is found in
# whichever folder holds it.
# usage: folders_include_one_way.sh DIR FOLDER=FLOOR...
#   e.g. folders_include_one_way.sh crash catch=0 path=1 report=2 dump=2 platform=3
set -euo pipefail
root=$1
shift
declare -A rank=()
for pair in "$@"; do
  rank[${pair%%=*}]=${pair#*=}
done
declare -A home=()
for folder in "${!rank[@]}"; do
  [[ -d $root/$folder ]] || { echo "FAIL: no folder $folder in $root"; exit 1; }
  for header in "$root/$folder"/*.h; do
    [[ -e $header ]] && home[$(basename "$header")]=$folder
  done
done
failed=0
checked=0
for folder in "${!rank[@]}"; do
  for file in "$root/$folder"/*.h "$root/$folder"/*.cpp; do
    [[ -e $file ]] || continue
    while read -r name; do
      target=${home[$name]:-}
      [[ -n $target ]] || continue
      checked=$((checked + 1))
      if [[ $target != "$folder" && ${rank[$target]} -le ${rank[$folder]} ]]; then
        echo "FAIL: $folder/$(basename "$file") includes $target/$name"
        failed=1
      fi
    done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
  done
done
# Sources outside the layer folders would escape the check.
stray=$(find "$root" -maxdepth 1 \( -name '*.cpp' -o -name '*.h' \))
[[ -z $stray ]] || { echo "FAIL: outside the layer folders: $stray"; failed=1; }
[[ $checked -gt 0 ]] || { echo "FAIL: no include of the library's own headers seen"; failed=1; }
[[ $failed -eq 0 ]] && echo "$root: folders include one way ($checked includes)"
exit $failed
