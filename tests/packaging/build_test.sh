#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A build as a packager or a user makes it: a fresh configure of the source tree with the given
# build type and flags, the tests and benchmarks off and warnings not turned into errors, must
# build every program without a single compiler warning.
#   build_test.sh SOURCE_DIR BUILD_TYPE [CXXFLAGS [LDFLAGS]]
# CXXFLAGS "dpkg-buildflags" stands for the flags Debian builds its packages with, and chooses
# the fortify level 3 instead of Debian's 2 (as a builder may).
set -euo pipefail

source=$(cd "${1:?usage: build_test.sh SOURCE_DIR BUILD_TYPE [CXXFLAGS]}" && pwd)
build_type=${2:?}
flags=${3:-} ldflags=${4:-}
if [[ $flags == dpkg-buildflags ]]; then
  flags="$(dpkg-buildflags --get CXXFLAGS) -D_FORTIFY_SOURCE=3"
  ldflags=$(dpkg-buildflags --get LDFLAGS)
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/veltrano-build.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

jobs=$(nproc)
((jobs > 8)) && jobs=8
if ! CXXFLAGS="$flags" LDFLAGS="$ldflags" cmake -S "$source" -B "$scratch/b" -DCMAKE_BUILD_TYPE="$build_type" \
  -DVELTRANO_TESTS=OFF -DVELTRANO_BENCH=OFF >"$scratch/configure.log" 2>&1; then
  cat "$scratch/configure.log" >&2
  echo "FAIL: configure of the $build_type build failed" >&2
  exit 1
fi
if ! cmake --build "$scratch/b" -j "$jobs" >"$scratch/build.log" 2>&1; then
  tail -n 60 "$scratch/build.log" >&2
  echo "FAIL: the $build_type build failed" >&2
  exit 1
fi
if grep -E -n 'warning:' "$scratch/build.log" >&2; then
  echo "FAIL: the $build_type build warns" >&2
  exit 1
fi
for program in veltrano veltrano-record veltrano-analyze; do
  [[ -x $scratch/b/$program ]] || { echo "FAIL: $program was not built" >&2; exit 1; }
done
echo "the $build_type build ${flags:+with $flags }has no warning"
