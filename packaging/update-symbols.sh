#!/usr/bin/env bash
# update-symbols.sh [--check] LIBDIR
# Writes the Debian symbols files of the two shared libraries
# (packaging/debian/libtmv72visa1.symbols, librktmv72-1.symbols) from what
# the libraries built in LIBDIR export (nm -D --defined-only). A symbol
# already in the file keeps the version it has there (the first version that
# had it); a new one gets the library's version (its file name,
# libNAME.so.<version>). With --check, writes nothing and fails, naming
# each difference, when the built libraries export other symbols than the
# files list.
set -euo pipefail
check=no
if [[ ${1:-} == --check ]]; then check=yes; shift; fi
[[ $# -eq 1 ]] || { echo "usage: update-symbols.sh [--check] LIBDIR" >&2; exit 2; }
libdir=$1
here=$(cd "$(dirname "$0")" && pwd)
status=0

# The symbols dpkg-gensymbols leaves out of every symbols file.
ignored='^(_init|_fini|_edata|_end|__bss_start|_DYNAMIC|_GLOBAL_OFFSET_TABLE_|_PROCEDURE_LINKAGE_TABLE_|__gmon_start__|_ITM_deregisterTMCloneTable|_ITM_registerTMCloneTable|__cxa_finalize)@'

# exported LIBRARY: "name@version" a line, sorted; an unversioned symbol is
# name@Base, a version node's own symbol NODE@NODE.
exported() {
  nm -D --defined-only "$1" | awk '
    NF >= 3 {
      name = $3
      if (index(name, "@") == 0) name = ($2 == "A") ? name "@" name : name "@Base"
      sub(/@@/, "@", name)
      print name
    }' | grep -Ev "$ignored" | LC_ALL=C sort -u
}

for entry in libtmv72visa.so.1:libtmv72visa1 librktmv72.so.1:librktmv72-1; do
  soname=${entry%%:*} package=${entry#*:}
  library=$libdir/$soname
  file=$here/debian/$package.symbols
  [[ -f $library ]] || { echo "update-symbols: $library: no such library (build first)" >&2; exit 2; }
  real=$(readlink -f "$library")
  version=${real##*/${soname%.so.*}.so.}
  [[ $version != "$real" && -n $version ]] ||
    { echo "update-symbols: $real: no version in the file name" >&2; exit 2; }
  built=$(exported "$library")
  [[ -n $built ]] || { echo "update-symbols: $library exports nothing" >&2; exit 2; }
  listed=
  if [[ -f $file ]]; then listed=$(awk 'NR > 1 && /^ / {print $1}' "$file" | LC_ALL=C sort -u); fi

  if [[ $check == yes ]]; then
    if [[ $built != "$listed" ]]; then
      echo "$file does not match what $library exports:" >&2
      diff <(echo "$listed") <(echo "$built") | sed -n -e 's/^< /  only in the symbols file: /p' -e 's/^> /  only in the library: /p' >&2 || true
      status=1
    fi
    continue
  fi

  {
    echo "$soname $package #MINVER#"
    echo "* Build-Depends-Package: librktmv72-dev"
    while read -r symbol; do
      old=
      if [[ -f $file ]]; then old=$(awk -v s="$symbol" 'NR > 1 && $1 == s {print $2; exit}' "$file"); fi
      echo " $symbol ${old:-$version}"
    done <<<"$built"
  } >"$file.new"
  mv "$file.new" "$file"
  echo "update-symbols: wrote $file"
done
if [[ $status -ne 0 ]]; then
  echo "Run packaging/update-symbols.sh $libdir to write them from the built libraries." >&2
fi
exit $status
