#!/usr/bin/env bash
# The crash writer and everything that runs after a fault (the handlers, the writer
# thread, the guarded entry) run when the heap may be what is broken: no object of the
# crash libraries but the version reader's may import an allocator.
# usage: crash_path_uses_no_heap.sh NM ARCHIVE...
set -euo pipefail
nm=$1
shift
allocators='^_*(imp__)?_*(malloc|calloc|realloc|HeapAlloc|HeapReAlloc|LocalAlloc|LocalReAlloc|GlobalAlloc|GlobalReAlloc|VirtualAlloc|VirtualAllocEx)(@[0-9]+)?$|^_*Zn[wa][jm]'
failed=0
reader_seen=0
for archive in "$@"; do
  object=
  while read -r line; do
    case $line in
      *.obj: | *.o:) object=${line%:}; continue ;;
      '') continue ;;
    esac
    symbol=${line##* }
    if [[ $symbol =~ $allocators ]]; then
      if [[ $object == FileVersionReader.cpp.obj ]]; then
        reader_seen=1
      else
        echo "FAIL: $object imports the allocator $symbol"
        failed=1
      fi
    fi
  done < <("$nm" -u "$archive")
done
# The version reader owns the one heap block: seeing it proves the pattern works.
if [[ $reader_seen -eq 0 ]]; then
  echo "FAIL: the version reader's allocation was not found; the check sees nothing"
  failed=1
fi
if [[ $failed -eq 0 ]]; then
  echo "no allocator imported outside FileVersionReader.cpp.obj"
fi
exit $failed
