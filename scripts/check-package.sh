#!/usr/bin/env bash
# Checks what the Debian package delivers, from a build folder (default: build): the menu
# entry (desktop-file-validate), the description for software centres (appstreamcli), the
# manual pages (man's own warnings), the shell completion (bash -n), and the package itself
# made by cpack: lintian without errors or warnings, and no path of the machine that built it
# inside the executables. The test command runs it when the tools are installed; a missing
# tool skips the run (exit 77).
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD
build=$(cd "${1:-build}" && pwd)

for tool in desktop-file-validate appstreamcli lintian cpack dpkg-deb man gzip; do
  if ! command -v "$tool" > /dev/null; then
    echo "check-package: $tool is not installed; skipped"
    exit 77
  fi
done

failed=0
fail() {
  echo "check-package: $*" >&2
  failed=1
}

desktop-file-validate packaging/pzarc.desktop || fail "pzarc.desktop is not valid"

metainfo=$build/packaging/com.example.pzarc.metainfo.xml
[ -f "$metainfo" ] || fail "$metainfo is missing: build the project first"
appstreamcli validate --no-net "$metainfo" || fail "the AppStream description is not valid"

for page in pzarc pzarc-tool pzarc-xls-reader; do
  # The way lintian reads a manual page: any warning of man or troff counts.
  warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z \
    "$build/packaging/$page.1" 2>&1 > /dev/null) || fail "man cannot read $page.1"
  [ -z "$warnings" ] || fail "$page.1: $warnings"
  zcat "$build/packaging/$page.1.gz" | grep -q '^\.SH NAME' || fail "$page.1.gz has no NAME section"
done

bash -n packaging/bash-completion/pzarc-tool || fail "the completion of pzarc-tool is not valid bash"

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
(cd "$build" && cpack -G DEB -B "$out" > "$out/cpack.log" 2>&1) || {
  cat "$out/cpack.log" >&2
  fail "cpack could not make the package"
}
deb=$(ls "$out"/*.deb 2> /dev/null | head -n 1)
if [ -n "$deb" ]; then
  # lintian warns about running as root; that line is not about the package.
  report=$(lintian --fail-on error,warning "$deb" 2>&1) || fail "lintian: $report"
  echo "$report" | grep -v 'running with root privileges' || true
  for program in pzarc pzarc-tool pzarc-xls-reader; do
    for path in "$source_dir" "$build"; do
      if dpkg-deb --fsys-tarfile "$deb" | tar -xO "./usr/bin/$program" | grep -aq -- "$path"; then
        fail "/usr/bin/$program holds the build machine's path $path"
      fi
    done
  done
fi

if [ "$failed" -ne 0 ]; then
  exit 1
fi
echo "check-package: the package and its files are clean"
