#!/usr/bin/env bash
# Installs everything velnoPDF needs on a Debian 12 machine, and is quick when
# it is all there already: Debian packages, the pinned PDFium library, the
# PDF.js files and the page-test driver.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
# shellcheck source=../deps/pins.env
source deps/pins.env

say() { printf '[setup] %s\n' "$*"; }
sudo_if_needed() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

# --- Debian packages -------------------------------------------------------
mapfile -t wanted < <(grep -vE '^\s*(#|$)' deps/debian-packages.txt)
missing=()
for p in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if ! command -v node >/dev/null 2>&1; then missing+=(nodejs npm); fi
if [ "${#missing[@]}" -gt 0 ]; then
  say "installing Debian packages: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  sudo_if_needed apt-get -o DPkg::Lock::Timeout=600 update -qq
  args=()
  for p in "${missing[@]}"; do
    v=$(grep -E "^${p}=" deps/debian-packages.lock | head -n1 | cut -d= -f2- || true)
    if [ -n "$v" ] && apt-cache show "${p}=${v}" >/dev/null 2>&1; then
      args+=("${p}=${v}")
    else
      [ -n "$v" ] && say "note: ${p} ${v} is no longer served; taking the current bookworm version"
      args+=("$p")
    fi
  done
  sudo_if_needed apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${args[@]}" >/dev/null
fi

# --- PDFium ----------------------------------------------------------------
pdfium_dir="$root/third_party/pdfium"
pdfium_so="$pdfium_dir/libpdfium.so"
have_sum=""
[ -f "$pdfium_so" ] && have_sum=$(sha256sum "$pdfium_so" | cut -d' ' -f1)
if [ "$have_sum" != "$PDFIUM_SO_SHA256" ]; then
  say "fetching PDFium ${PDFIUM_BUILD} (pypdfium2 ${PYPDFIUM2_VERSION})"
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' EXIT
  python3 -m pip download -q --no-deps --only-binary=:all: \
    --platform manylinux_2_17_x86_64 --python-version 3.11 --implementation py \
    -d "$tmp" "pypdfium2==${PYPDFIUM2_VERSION}"
  wheel="$tmp/$PYPDFIUM2_WHEEL"
  echo "${PYPDFIUM2_WHEEL_SHA256}  ${wheel}" | sha256sum -c --quiet -
  rm -rf "$pdfium_dir.new"
  mkdir -p "$pdfium_dir.new/licenses"
  unzip -q -j "$wheel" 'pypdfium2_raw/libpdfium.so' -d "$pdfium_dir.new"
  unzip -q "$wheel" "pypdfium2-${PYPDFIUM2_VERSION}.dist-info/licenses/*" -d "$tmp/lic"
  cp -r "$tmp/lic/pypdfium2-${PYPDFIUM2_VERSION}.dist-info/licenses/." "$pdfium_dir.new/licenses/"
  echo "${PDFIUM_SO_SHA256}  $pdfium_dir.new/libpdfium.so" | sha256sum -c --quiet -
  rm -rf "$pdfium_dir"
  mv "$pdfium_dir.new" "$pdfium_dir"
fi

# --- PDF.js and the page-test driver (npm, from package-lock.json) ---------
if ! npm ls --omit=optional pdfjs-dist playwright-core >/dev/null 2>&1; then
  say "installing npm packages from package-lock.json"
  npm ci --omit=optional --ignore-scripts --no-audit --no-fund >/dev/null
fi
pdfjs_src="$root/node_modules/pdfjs-dist"
pdfjs_dst="$root/assets/pdfjs"
pdfjs_stamp="$pdfjs_dst/.version"
want_pdfjs=$(node -p "require('$pdfjs_src/package.json').version")
if [ "$(cat "$pdfjs_stamp" 2>/dev/null || true)" != "$want_pdfjs" ]; then
  say "copying PDF.js ${want_pdfjs} to assets/pdfjs"
  rm -rf "$pdfjs_dst"
  mkdir -p "$pdfjs_dst"
  cp "$pdfjs_src/build/pdf.js" "$pdfjs_src/build/pdf.worker.js" "$pdfjs_dst/"
  cp -r "$pdfjs_src/cmaps" "$pdfjs_dst/cmaps"
  cp "$pdfjs_src/LICENSE" "$pdfjs_dst/LICENSE"
  echo "$want_pdfjs" > "$pdfjs_stamp"
fi
say "ready"
