# SPDX-License-Identifier: GPL-3.0-or-later
# veltrano: build, test, demo and benchmarks. Every target installs what is missing first.
JOBS ?= $(shell nproc)
BUILD := build
ASAN_BUILD := build-asan
DEMO_DRIVE_C ?= $(CURDIR)/demo-drive-c
PREFIX ?= /usr/local

.PHONY: all deps configure test test-plain test-asan test-fuzz demo bench fuzz fuzz-build install \
  package clean

all: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELTRANO_WERROR=ON \
	  -DVELTRANO_TESTS=ON -DVELTRANO_BENCH=ON
	cmake --build $(BUILD) -j $(JOBS)

deps:
	@scripts/install-deps

test: test-plain test-asan test-fuzz

test-plain: all
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-asan: deps
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DVELTRANO_SANITIZE=ON -DVELTRANO_WERROR=ON \
	  -DVELTRANO_TESTS=ON -DVELTRANO_BENCH=OFF
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS)

# The fuzz targets are built with every test run, so that a change that breaks one is seen at
# once, and each runs for a second: it starts, and its checks hold on what it finds that soon.
# The search itself is `make fuzz`.
FUZZ_TEST_SECONDS := 1
test-fuzz: fuzz-build
	@FUZZ_SECONDS=$(FUZZ_TEST_SECONDS) scripts/fuzz build-fuzz

demo: all
	@scripts/demo "$(BUILD)/veltrano" "$(DEMO_DRIVE_C)"

# Each benchmark beside its floor, 5 repetitions, the mean, median and spread of them.
BENCH_FLAGS ?= --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

# Installs the programs, man pages, unit, completions and documents under PREFIX, below DESTDIR
# when it is given (for staging): sudo make install, or make install PREFIX=/usr DESTDIR=/tmp/t.
install: all
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)" --strip

# The Debian package build/veltrano_VERSION_ARCH.deb, for apt install ./build/veltrano_*.deb.
package: all
	cd $(BUILD) && cpack

# Then the table of every figure beside its floor, with the ratio, and docs/performance.md
# written from the same run (scripts/bench-table).
bench: all
	$(BUILD)/bench/bench $(BENCH_FLAGS) --benchmark_out=$(BUILD)/bench.json \
	  --benchmark_out_format=json
	@scripts/bench-table $(BUILD)/bench.json
	@scripts/bench-table --write docs/performance.md $(BUILD)/bench.json

# The fuzz build: clang, libFuzzer and the sanitizers (CMakePresets.json); each target then runs
# for FUZZ_SECONDS (default 30).
fuzz: fuzz-build
	@scripts/fuzz build-fuzz

fuzz-build:
	@scripts/install-deps --with-fuzz
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) build-fuzz
