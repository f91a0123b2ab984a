#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs one browser test: run.sh TEST.mjs BUILD_DIR. Skips (status 77) only when node or a
# chromium is not on this machine: scripts/install-deps installs Debian's nodejs, npm and
# chromium, so CI runs it.
set -euo pipefail
test_file=${1:?usage: run.sh TEST.mjs BUILD_DIR} build=${2:?}
if ! command -v node >/dev/null; then
  echo "SKIP: node is not installed (scripts/install-deps installs nodejs)"
  exit 77
fi
if [[ -z ${CHROMIUM:-} ]] && ! command -v chromium >/dev/null; then
  echo "SKIP: chromium is not installed (scripts/install-deps installs Debian's chromium)"
  exit 77
fi
export VELTRANO_SERVE=$build/veltrano-serve VELTRANO_RECORD=$build/veltrano-record
export VELTRANO_BROWSER_MODULES=$build/browser/node_modules
export VELTRANO_BROWSER_OUT=$build/browser/out
exec node "$test_file"
