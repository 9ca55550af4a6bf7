#!/usr/bin/env bash
# The crash library's folders are the stages of a crash, and each includes only its own
# headers and those of the stages below it:
#   catch -> path -> report, dump -> platform
# A header included by its bare name is found in whichever folder holds it.
# usage: crash_folders_include_one_way.sh CRASH_SOURCE_DIR
set -euo pipefail
crash=$1
declare -A rank=([catch]=0 [path]=1 [report]=2 [dump]=2 [platform]=3)
declare -A home=()
for stage in "${!rank[@]}"; do
  [[ -d $crash/$stage ]] || { echo "FAIL: no folder $stage"; exit 1; }
  for header in "$crash/$stage"/*.h; do
    home[$(basename "$header")]=$stage
  done
done
failed=0
checked=0
for stage in "${!rank[@]}"; do
  for file in "$crash/$stage"/*.h "$crash/$stage"/*.cpp; do
    while read -r name; do
      target=${home[$name]:-}
      [[ -n $target ]] || continue
      checked=$((checked + 1))
      if [[ $target != "$stage" && ${rank[$target]} -le ${rank[$stage]} ]]; then
        echo "FAIL: $stage/$(basename "$file") includes $target/$name"
        failed=1
      fi
    done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
  done
done
# Units outside the stage folders would escape the check.
stray=$(find "$crash" -maxdepth 1 \( -name '*.cpp' -o -name '*.h' \))
[[ -z $stray ]] || { echo "FAIL: outside the stage folders: $stray"; failed=1; }
[[ $checked -gt 0 ]] || { echo "FAIL: no include of the library's own headers seen"; failed=1; }
[[ $failed -eq 0 ]] && echo "crash folders include one way ($checked includes)"
exit $failed
