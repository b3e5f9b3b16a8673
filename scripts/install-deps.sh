#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing the reader need,
# and only the ones that are missing. Run as root, or with sudo available.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-webengine-dev libgl-dev
  libxml2-dev zlib1g-dev
  # fetches (libcurl) and the item store (SQLite, through its C library)
  libcurl4-openssl-dev libsqlite3-dev
  # notifications go over the session bus; tests start a private one (dbus-run-session)
  dbus-daemon
  fonts-dejavu-core fonts-liberation2
  # the .deb (dpkg-shlibdeps) and the install checks: validators and the man page formatter
  dpkg-dev desktop-file-utils appstream groff-base
  # Readability, the article extraction script the build embeds, comes from the npm registry
  nodejs
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

# A Node.js from elsewhere may bring its own npm; Debian's comes as a package of its own.
if ! command -v npm >/dev/null; then
  missing+=(npm)
fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi

# Readability at the version package-lock.json pins (npm ci checks its integrity), unless that
# version is there already. No package scripts run.
readability="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/third_party/readability"
pinned=$(node -p 'require(process.argv[1]).dependencies["@mozilla/readability"]' \
  "$readability/package.json")
installed=$(node -p 'try { require(process.argv[1]).version } catch (e) { "" }' \
  "$readability/node_modules/@mozilla/readability/package.json")
if [ "$installed" != "$pinned" ]; then
  echo "Installing @mozilla/readability $pinned (npm ci in third_party/readability)"
  (cd "$readability" && npm ci --ignore-scripts --no-audit --no-fund)
fi
