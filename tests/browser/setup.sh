#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the browser tests' npm packages (playwright-core, as package-lock.json pins it) into
# the build tree: setup.sh SOURCE_DIR BUILD_DIR. The browser is Debian's chromium; nothing here
# downloads one (playwright-core brings none, and its install scripts are not run).
set -euo pipefail
source=${1:?usage: setup.sh SOURCE_DIR BUILD_DIR} build=${2:?}
dir=$build/browser
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  # The browser test skips itself, saying why.
  echo "setup: node and npm are missing (scripts/install-deps installs nodejs and npm)"
  exit 0
fi
mkdir -p "$dir"
cp "$source/tests/browser/package.json" "$source/tests/browser/package-lock.json" "$dir/"
if [[ -f $dir/node_modules/playwright-core/package.json ]] &&
  cmp -s "$dir/package-lock.json" "$dir/node_modules/.package-lock.json.copy" 2>/dev/null; then
  exit 0
fi
cd "$dir"
PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --ignore-scripts --no-audit --no-fund --loglevel=error
cp package-lock.json node_modules/.package-lock.json.copy
