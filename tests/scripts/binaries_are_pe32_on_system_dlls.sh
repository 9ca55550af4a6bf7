#!/usr/bin/env bash
# Every program and library the build makes must be a PE32 x86 image (or, for the x64
# tree, of the format given: pei-x86-64) that imports only DLLs Windows itself ships: no
# mingw runtime DLL may be needed beside it.
#   binaries_are_pe32_on_system_dlls.sh BIN_DIR OBJDUMP [FORMAT]
set -euo pipefail
bin_dir=$1
objdump=$2
format=${3:-pei-i386}
allowed='^(kernel32|user32|gdi32|advapi32|shell32|comctl32|comdlg32|version|dbghelp|psapi|msvcrt|ole32|oleaut32|ntdll|shlwapi|ws2_32|winhttp)\.dll$'
failures=0
checked=0
for image in "$bin_dir"/*.exe "$bin_dir"/*.dll; do
  [[ -e "$image" ]] || continue
  checked=$((checked + 1))
  if ! "$objdump" -f "$image" | grep -q "file format $format\$"; then
    echo "not a $format image: $image"
    failures=$((failures + 1))
  fi
  while read -r dll; do
    if ! tr 'A-Z' 'a-z' <<<"$dll" | grep -Eq "$allowed"; then
      echo "$(basename "$image") imports $dll, which Windows does not ship"
      failures=$((failures + 1))
    fi
  done < <("$objdump" -p "$image" | awk '/DLL Name:/ {print $3}')
done
if [[ $checked -eq 0 ]]; then
  echo "no images found in $bin_dir"
  exit 1
fi
[[ $failures -eq 0 ]] && echo "$checked images: $format, system DLLs only"
exit $((failures > 0))
