#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, and any named
# as arguments, when missing. Runs apt-get only when something is missing
# (and only as root). Chromium, for the browser test, is installed when it
# can be; without it that test says SKIPPED.
#   scripts/setup.sh [PACKAGE...]          everything the build and the tests need
#   scripts/setup.sh --demo [PACKAGE...]   only what scripts/demo.sh builds and runs
set -euo pipefail

demo_only=0
if [ "${1:-}" = --demo ]; then
  demo_only=1
  shift
  packages=(cmake make g++ libgtest-dev nlohmann-json3-dev libxml2-utils libxslt1-dev
            libcurl4-openssl-dev libssl-dev openssl xmlsec1 python3 libqrencode-dev "$@")
  optional=()
else
  packages=(cmake make g++ libgtest-dev nlohmann-json3-dev libxml2-utils clang libfuzzer-14-dev
            libclang-rt-14-dev tmux clang-format libxslt1-dev libcurl4-openssl-dev libssl-dev
            openssl xmlsec1 python3 libqrencode-dev zbar-tools librsvg2-bin "$@")
  optional=(chromium)
fi
missing=()
for package in "${packages[@]}"; do
  dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  if [ "$(id -u)" -ne 0 ]; then
    echo "setup: run as root to install ${missing[*]}" >&2
    exit 1
  fi
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
fi
missing_optional=()
for package in "${optional[@]}"; do
  dpkg -s "$package" >/dev/null 2>&1 || missing_optional+=("$package")
done
if [ ${#missing_optional[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "setup: not root, so ${missing_optional[*]} is not installed; the browser test will say SKIPPED" >&2
  else
    echo "Installing: ${missing_optional[*]}"
    { [ ${#missing[@]} -gt 0 ] || apt-get update -qq; } &&
      DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing_optional[@]}" >/dev/null ||
      echo "setup: ${missing_optional[*]} could not be installed; the browser test will say SKIPPED" >&2
  fi
fi
# The npm packages with which a test verifies signed invoices as verifiers
# that digest the root alone do (xadesjs), in build/npm; without npm or the
# registry that test says SKIPPED.
npm_folder=$(cd "$(dirname "$0")/.." && pwd)/build/npm
if [ "$demo_only" = 0 ] && command -v npm >/dev/null && [ ! -d "$npm_folder/node_modules/xadesjs" ]; then
  npm install --prefix "$npm_folder" --no-audit --no-fund --silent xadesjs@2.6.8 @xmldom/xmldom@0.9.12 xpath@0.0.34 \
      >/dev/null 2>&1 ||
    echo "setup: the npm packages xadesjs, @xmldom/xmldom and xpath could not be installed; their test will say SKIPPED" >&2
fi
