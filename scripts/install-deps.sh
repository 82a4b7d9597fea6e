#!/usr/bin/env bash
# Installs every Debian package the build, the program and the tests need.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config clang-format
  qt6-base-dev qt6-base-dev-tools qt6-5compat-dev qt6-declarative-dev qt6-translations-l10n qt6-charts-dev
  libqt6sql6-sqlite libqt6sql6-psql libqt6sql6-odbc
  libgl-dev libxkbcommon-dev
  unixodbc tdsodbc
  libxlsxwriter-dev libfreexl-dev zlib1g-dev libzint-dev libseccomp-dev libssl-dev libmagic-dev
  fonts-wqy-zenhei
  sqlite3 libsqlite3-dev libpq-dev postgresql postgresql-client
  poppler-utils python3-openpyxl python3-xlwt
  libpoppler-qt6-dev libtesseract-dev tesseract-ocr tesseract-ocr-chi-sim tesseract-ocr-eng
  zbar-tools lintian desktop-file-utils appstream
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
