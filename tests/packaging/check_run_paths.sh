#!/usr/bin/env bash
# check_run_paths.sh [-x PATTERN]... FOLDER...
# Fails when an ELF program or library under the folders has a run path
# (RUNPATH or RPATH) with an empty or relative entry: the loader would look
# for libraries in the working directory. Entries must be absolute or start
# with $ORIGIN. Files whose path matches a PATTERN (find -path) are left out,
# and so are CMake's own scratch folders.
set -euo pipefail
skip=(-not -path '*/CMakeFiles/*' -not -path '*/_CPack_Packages/*')
while [ "${1:-}" = -x ]; do
  skip+=(-not -path "$2")
  shift 2
done
bad=0
checked=0
# One process a file (readelf); the rest is the shell's own, so that the
# check of a whole build tree stays short on a busy machine.
while IFS= read -r -d '' file; do
  magic=
  LC_ALL=C read -r -N 4 magic <"$file" 2>/dev/null || true
  [ "$magic" = $'\177ELF' ] || continue
  checked=$((checked + 1))
  while IFS= read -r line; do
    [[ $line =~ \((RUNPATH|RPATH)\).*path:\ \[(.*)\]$ ]] || continue
    value=${BASH_REMATCH[2]}
    # The ':' added makes read keep a trailing empty entry of the value.
    IFS=: read -r -a entries <<<"$value:"
    for entry in "${entries[@]}"; do
      case "$entry" in
        /* | '$ORIGIN' | '$ORIGIN/'* | '${ORIGIN}' | '${ORIGIN}/'*) ;;
        *) echo "$file: run path [$value] has an empty or relative entry"; bad=1; break ;;
      esac
    done
  done < <(readelf -d "$file" 2>/dev/null || true)
done < <(find "$@" -type f \( -perm -u+x -o -name '*.so*' \) "${skip[@]}" -print0)
if [ "$checked" -eq 0 ]; then
  echo "no ELF program or library under $*" >&2
  exit 1
fi
exit "$bad"
