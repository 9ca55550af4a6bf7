#!/usr/bin/env bash
# The crash writer and everything that runs after a fault (the handlers, the writer
# thread, the guarded entry) run when the heap may be what is broken or locked:
# - no object of the crash libraries but the version reader's may import an allocator;
#   the dump's arena and the address reserve may take address space from the system
#   (VirtualAlloc, no heap): reserved at install, committed or given back at the fault;
# - the version reader (it owns a heap block, and the version functions allocate) is
#   used by no other object of them: the crash path reads versions from the images;
# - the module list's objects import none of the functions that allocate inside the
#   system libraries or wait for the loader lock.
# usage: crash_path_uses_no_heap.sh NM ARCHIVE...
set -euo pipefail
nm=$1
shift
symbol_of() { printf '^_*(imp_)?_*(%s)(@[0-9]+)?$' "$1"; }
allocators="$(symbol_of 'malloc|calloc|realloc|HeapAlloc|HeapReAlloc|LocalAlloc|LocalReAlloc|GlobalAlloc|GlobalReAlloc|VirtualAlloc|VirtualAllocEx')|^_*Zn[wa][jmy]"
reader="$(symbol_of 'GetFileVersionInfoA|GetFileVersionInfoW|GetFileVersionInfoSizeA|GetFileVersionInfoSizeW|GetFileVersionInfoExW|GetFileVersionInfoSizeExW|VerQueryValueA|VerQueryValueW')|CFileVersionReader"
allocating_inside="$(symbol_of 'GetModuleFileNameA|GetModuleFileNameW|GetModuleHandleA|GetModuleHandleW|GetModuleHandleExA|GetModuleHandleExW|CreateFileA|CreateFileW|GetFileAttributesA|GetFileAttributesW|GetFileAttributesExA|GetFileAttributesExW|FindResourceA|FindResourceW|FindResourceExA|FindResourceExW|LoadResource|LoadLibraryA|LoadLibraryW|LoadLibraryExA|LoadLibraryExW|RtlDosPathNameToNtPathName_U|RtlDosPathNameToNtPathName_U_WithStatus|LdrGetDllFullName|LdrFindResource_U')"
module_list_objects=' ModuleList.cpp.obj LoadedImages.cpp.obj ImageVersion.cpp.obj '
reader_object=FileVersionReader.cpp.obj
address_space_objects=' DumpArena.cpp.obj AddressReserve.cpp.obj '
address_space="$(symbol_of 'VirtualAlloc')"
failed=0
seen_objects=
reader_allocates=0
reader_imports_versions=0
for archive in "$@"; do
  object=
  while read -r line; do
    case $line in
      *.obj: | *.o:) object=${line%:}; seen_objects+=" $object "; continue ;;
      '') continue ;;
    esac
    symbol=${line##* }
    if [[ $symbol =~ $allocators ]]; then
      if [[ $object == "$reader_object" ]]; then
        reader_allocates=1
      elif [[ $symbol =~ $address_space && $address_space_objects == *" $object "* ]]; then
        :
      else
        echo "FAIL: $object imports the allocator $symbol"
        failed=1
      fi
    fi
    if [[ $symbol =~ $reader ]]; then
      if [[ $object == "$reader_object" ]]; then
        reader_imports_versions=1
      else
        echo "FAIL: $object uses the version reader or the version functions: $symbol"
        failed=1
      fi
    fi
    if [[ $symbol =~ $allocating_inside && $module_list_objects == *" $object "* ]]; then
      echo "FAIL: $object imports $symbol, which allocates or waits for the loader lock"
      failed=1
    fi
  done < <("$nm" -u "$archive")
done
# The version reader owns the one heap block and calls the version functions: seeing
# both proves the patterns match what nm prints.
if [[ $reader_allocates -eq 0 || $reader_imports_versions -eq 0 ]]; then
  echo "FAIL: the version reader's allocation or version calls were not found; the check sees nothing"
  failed=1
fi
for object in $module_list_objects; do
  if [[ $seen_objects != *" $object "* ]]; then
    echo "FAIL: $object is not in the archives; the check of its imports sees nothing"
    failed=1
  fi
done
if [[ $failed -eq 0 ]]; then
  echo "no allocator imported outside $reader_object, which no other object uses;" \
       "the module list's objects import nothing that allocates inside the system libraries"
fi
exit $failed
