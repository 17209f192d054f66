#!/usr/bin/env bash
# Installs the system packages Mail needs to build, run and test. Idempotent: prints nothing and
# touches nothing when every package is already there.
set -euo pipefail

packages=(
  pkg-config cmake g++ make ccache clang-16 libclang-rt-16-dev
  libetpan-dev libcurl4-gnutls-dev libgnutls28-dev libgmime-3.0-dev
  libcairo2-dev libpango1.0-dev libsdl2-dev libx11-dev librsvg2-dev
  nlohmann-json3-dev libspdlog-dev libfmt-dev librust-blake3-dev uuid-dev libicu-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libgdk-pixbuf-2.0-dev
  fonts-dejavu-core fonts-noto-core fonts-noto-color-emoji adwaita-icon-theme
  xvfb xauth xdotool dovecot-core dovecot-imapd python3-aiosmtpd openssl
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
log=$(mktemp)
if ! { $sudo apt-get update -qq && \
       $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"; } >"$log" 2>&1; then
  cat "$log" >&2
  echo "install-deps: apt-get failed" >&2
  exit 1
fi
rm -f "$log"
