#!/usr/bin/env bash
# check_debs.sh lintian|depends|purge DEBS SCRATCH
# The Debian packages in DEBS as Debian and a headless user take them:
#   lintian  every .deb passes lintian at its default level (no error, no
#            warning);
#   depends  the driver's packages (the libraries, tmv72ctl, the -dev and the
#            Python package) do not pull in the panel, and the packages
#            are the expected ones;
#   purge    installed with dpkg into the empty root SCRATCH/root (its own
#            database, maintainer scripts run outside a chroot under
#            DPKG_ROOT), `import rktmv72` run from there (writing compiled
#            files), then every package purged: nothing is left in the root
#            but dpkg's own database.
set -euo pipefail
what=$1 debs=$2 scratch=$3
fail() { echo "FAIL: $*" >&2; exit 1; }
shopt -s nullglob
all=("$debs"/*.deb)
[[ ${#all[@]} -gt 0 ]] || fail "no .deb in $debs"

case "$what" in
  lintian)
    # --no-cfg: the machine's own lintian settings do not change the verdict.
    out=$(lintian --no-cfg --fail-on none "${all[@]}" 2>&1 | grep -v '^running with root privileges' || true)
    if grep -E '^[EW]: ' <<<"$out"; then fail "lintian found errors or warnings (above)"; fi
    echo "lintian: ${#all[@]} packages clean"
    ;;
  depends)
    for p in libtmv72visa1 librktmv72-1 tmv72ctl tmv72 librktmv72-dev python3-rktmv72; do
      [[ -n $(echo "$debs/${p}_"*.deb) ]] || fail "no package $p in $debs"
    done
    # The panel's package and the Qt, X and GL libraries it brings.
    desktop='^(tmv72|libqt6.*|libgl.*|libx11.*|libegl.*|libxcb.*|libmspack0)$'
    for p in libtmv72visa1 librktmv72-1 tmv72ctl librktmv72-dev python3-rktmv72; do
      deb=$(echo "$debs/${p}_"*.deb)
      depends=$(dpkg-deb -f "$deb" Depends Pre-Depends Recommends)
      names=$(tr ',|' '\n\n' <<<"$depends" | sed -n 's/^ *\([^ :(]*\).*/\1/p')
      bad=$(grep -E "$desktop" <<<"$names" || true)
      [[ -z $bad ]] || fail "$p depends on the desktop: $(echo $bad) (Depends: $depends)"
    done
    python_deb=$(echo "$debs/python3-rktmv72_"*.deb)
    [[ $python_deb == *_all.deb ]] || fail "python3-rktmv72 is not Architecture: all"
    [[ $(dpkg-deb -f "$python_deb" Depends) == *librktmv72-1* ]] ||
      fail "python3-rktmv72 does not depend on librktmv72-1"
    echo "depends: the driver's packages need no desktop"
    ;;
  purge)
    root=$scratch/root
    rm -rf "$scratch"
    mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers"
    : >"$root/var/lib/dpkg/status"
    : >"$root/var/lib/dpkg/available"
    dpkg=(dpkg --root="$root" --force-script-chrootless --force-depends --force-not-root
          --force-bad-path --log=/dev/null)
    debs_to_install=()
    for deb in "${all[@]}"; do [[ $deb == *-dbgsym_* ]] || debs_to_install+=("$deb"); done
    "${dpkg[@]}" --install "${debs_to_install[@]}" >"$scratch/install.log" 2>&1 ||
      { cat "$scratch/install.log" >&2; fail "dpkg --install into $root failed"; }
    site=$root/usr/lib/python3/dist-packages
    [[ -n $(find "$site/rktmv72" -name '*.pyc') ]] ||
      fail "installing python3-rktmv72 compiled nothing (postinst)"
    find "$site/rktmv72" -name __pycache__ -prune -exec rm -rf {} +
    # The import as a user's does it, writing the compiled files anew, and
    # finding the driver by its soname in the root's library folder.
    libdir=$(dirname "$(echo "$root"/usr/lib/*/librktmv72.so.1)")
    env -u PYTHONDONTWRITEBYTECODE -u RKTMV72_LIBRARY PYTHONPATH="$site" LD_LIBRARY_PATH="$libdir" \
      /usr/bin/python3 -c 'import rktmv72, rktmv72._library as l; l.load(); print(rktmv72.__version__)' ||
      fail "import rktmv72 from the installed package failed"
    [[ -n $(find "$site/rktmv72" -name '*.pyc') ]] || fail "the import wrote no compiled file"
    packages=()
    for deb in "${debs_to_install[@]}"; do packages+=("$(dpkg-deb -f "$deb" Package)"); done
    "${dpkg[@]}" --purge "${packages[@]}" >"$scratch/purge.log" 2>&1 ||
      { cat "$scratch/purge.log" >&2; fail "dpkg --purge in $root failed"; }
    left=$(cd "$root" && find . -mindepth 1 ! -path './var/lib/dpkg' ! -path './var/lib/dpkg/*' \
      ! -path ./var/lib ! -path ./var)
    [[ -z $left ]] || fail "left behind after purge in $root:"$'\n'"$left"
    rm -rf "$scratch"
    echo "purge: nothing left behind"
    ;;
  *) fail "unknown check $what" ;;
esac
