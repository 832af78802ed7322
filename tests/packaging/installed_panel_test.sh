#!/usr/bin/env bash
# installed_panel_test.sh prefix BUILD_DIR SCRATCH PROBE
# installed_panel_test.sh deb DEBS SCRATCH PROBE
# Installs the built program into SCRATCH (prefix: `cmake --install --prefix`;
# deb: the packages tmv72 and the two libraries' in DEBS, unpacked with
# dpkg-deb -x), checks the
# installed run paths and that tmv72 does not need the Qt test library, then
# runs the installed tmv72 from / offscreen on the bundled simulated mainframe
# with PROBE preloaded, and sees it open its resource file, help files and
# mainframe from the installed data folder and show the panel and the manual.
set -euo pipefail
mode=$1 build=$2 scratch=$3 probe=$4
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "FAIL: $*" >&2; exit 1; }

rm -rf "$scratch"
mkdir -p "$scratch"
case "$mode" in
  prefix)
    cmake --install "$build" --prefix "$scratch/tree" >/dev/null
    root=$scratch/tree
    ;;
  deb)
    shopt -s nullglob
    for package in tmv72 libtmv72visa1 librktmv72-1; do
      debs=("$build/${package}"_*.deb)
      [ ${#debs[@]} -eq 1 ] || fail "expected one ${package}_*.deb in $build, found ${#debs[@]}"
      dpkg-deb -x "${debs[0]}" "$scratch/tree"
    done
    root=$scratch/tree/usr
    ;;
  *) fail "unknown mode $mode" ;;
esac

data=$root/share/tmv72
for f in tmv72.uir TMV72.hlp TMV72.chm mainframe.yaml two-modules.yaml; do
  [ -f "$data/$f" ] || fail "$data/$f is not installed"
done
"$here/check_run_paths.sh" "$root" || fail "an installed run path has an empty or relative entry"
if readelf -d "$root/bin/tmv72" | grep -F 'libQt6Test'; then
  fail "the installed tmv72 needs the Qt test library"
fi

out=$scratch/run.out
status=0
(cd / && env -u LD_LIBRARY_PATH -u TMV72_VISA_LIBRARY -u TMV72_VISA_TRACE \
   QT_QPA_PLATFORM=offscreen TMV72_VISA_SIM="$data/mainframe.yaml" LD_PRELOAD="$probe" \
   timeout 60 "$root/bin/tmv72") >"$out" 2>"$scratch/run.err" || status=$?
cat "$out"
[ "$status" -eq 0 ] || { cat "$scratch/run.err" >&2; fail "the installed tmv72 ended with $status"; }
for f in tmv72.uir TMV72.hlp TMV72.chm mainframe.yaml; do
  grep -qxF "opened $data/$f" "$out" || fail "$f was not opened from $data"
done
for title in "Приборная панель ТМВ72-10" "Справка — ТМВ72-10"; do
  grep -qxF "window $title" "$out" || fail "no window \"$title\""
done
if grep -e '^probe:' -e 'не найден' "$out"; then fail "a step or a file failed"; fi
echo "ok: $mode"
