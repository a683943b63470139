#!/usr/bin/env bash
# check-exe.sh OBJDUMP EXE [CC]: checks that the built qvnSetup.exe is what
# an installer may ship to a clean Windows machine: a 32-bit (i386) PE32 for
# the GUI subsystem that imports system DLLs only, with a manifest that asks
# for no elevation and names the Windows versions it supports, and a version
# resource. Given the mingw-w64 C compiler CC, it also checks each imported
# function against what Windows 2000 exports (check-imports.sh). Prints
# every fault found; exits 1 when there is one.
set -euo pipefail
objdump=${1:?usage: check-exe.sh OBJDUMP EXE [CC]}
exe=${2:?usage: check-exe.sh OBJDUMP EXE [CC]}
cc=${3:-}

faults=0
fault() {
  echo "$exe: $*" >&2
  faults=$((faults + 1))
}

headers=$("$objdump" -p "$exe")
fileinfo=$("$objdump" -f "$exe")

grep -q 'file format pei-i386' <<<"$fileinfo" || fault "not a PE file for i386"
grep -q '^architecture: i386' <<<"$fileinfo" || fault "not built for i386"
grep -Eq '^Magic[[:space:]]+010b[[:space:]]+\(PE32\)' <<<"$headers" || fault "not PE32"
grep -Eq '^Subsystem[[:space:]]+00000002[[:space:]]' <<<"$headers" ||
  fault "subsystem is not Windows GUI (2): $(grep '^Subsystem' <<<"$headers")"

# Imports: the system's own DLLs only, so that nothing has to ship beside it.
dlls=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers")
[ -n "$dlls" ] || fault "no imported DLLs found"
grep -qix 'user32.dll' <<<"$dlls" && fault "imports USER32, whose start-up every run would pay"
for dll in $dlls; do
  case "${dll,,}" in
    kernel32.dll | advapi32.dll | user32.dll | msvcrt.dll) ;;
    *) fault "imports $dll, which is not one of KERNEL32, ADVAPI32, USER32, msvcrt" ;;
  esac
done

# Resources. objdump lists the resource tree: a type entry ("Entry: ID:
# 0x000018" at the top level, manifest; 0x000010, version) and, below it,
# the leaf with the data's address (an RVA) and size.
leaf() {  # leaf TYPE_ID -> "RVA SIZE" of the first resource of that type
  sed -n '/The .rsrc Resource Directory section/,/Resources start at/p' <<<"$headers" |
    awk -v type="$1" '
      { gsub(",", "") }
      /^[0-9a-f]+   Entry: ID: / { in_type = ($4 == type) }
      in_type && /Leaf: Addr:/ && !found { print $4, $6; found = 1 }'
}
# The bytes of a resource, read from the file through the .rsrc section's
# place in the file.
resource_bytes() {  # resource_bytes RVA SIZE
  local image_base rsrc vma file_off
  image_base=$(awk '$1 == "ImageBase" { print $2 }' <<<"$headers")
  rsrc=$("$objdump" -h "$exe" | awk '$2 == ".rsrc" { print $4, $6 }')
  vma=${rsrc% *}
  file_off=${rsrc#* }
  local offset=$((0x$file_off + $1 - (0x$vma - 0x$image_base)))
  dd if="$exe" iflag=skip_bytes,count_bytes skip=$offset count=$(($2)) bs=4096 status=none
}

read -r manifest_rva manifest_size <<<"$(leaf 0x000018)"
if [ -z "${manifest_rva:-}" ]; then
  fault "has no manifest resource (type 24)"
else
  manifest=$(resource_bytes "$manifest_rva" "$manifest_size" | tr -d '\0')
  grep -Eq '<requestedExecutionLevel[^>]*level="asInvoker"' <<<"$manifest" ||
    fault 'manifest lacks requestedExecutionLevel level="asInvoker"'
  grep -Eq '<supportedOS Id="\{[0-9a-fA-F-]{36}\}"' <<<"$manifest" ||
    fault "manifest has no supportedOS entries"
  # Windows 10 and 11 share one entry; without it they treat the tool as older.
  grep -q '{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}' <<<"$manifest" ||
    fault "manifest lacks the supportedOS entry of Windows 10 and 11"
fi

read -r version_rva version_size <<<"$(leaf 0x000010)"
if [ -z "${version_rva:-}" ]; then
  fault "has no version resource (type 16)"
else
  # VS_FIXEDFILEINFO starts with the signature 0xFEEF04BD, stored little-endian.
  resource_bytes "$version_rva" "$version_size" | od -An -tx1 -v | tr -d ' \n' |
    grep -q 'bd04effe' || fault "version resource lacks its fixed file info"
fi

if [ -n "$cc" ]; then
  "$(dirname "$0")/check-imports.sh" "$objdump" "$cc" "$exe" || fault "imports more than Windows 2000 has"
fi

if [ "$faults" -gt 0 ]; then
  echo "$exe: $faults fault(s)" >&2
  exit 1
fi
echo "$exe: PE32 i386, GUI subsystem, imports $(echo $dlls), manifest asInvoker, version resource"
