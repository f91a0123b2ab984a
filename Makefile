# veltrano: build, test, demo and benchmarks. Every target installs what is missing first.
JOBS ?= $(shell nproc)
BUILD := build
ASAN_BUILD := build-asan
DEMO_DRIVE_C ?= $(CURDIR)/demo-drive-c
PREFIX ?= /usr/local

.PHONY: all deps configure test test-plain test-asan demo bench fuzz install package clean

all: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

deps:
	@scripts/install-deps

test: test-plain test-asan

test-plain: all
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-asan: deps
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DVELTRANO_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS)

demo: all
	@scripts/demo "$(BUILD)/veltrano" "$(DEMO_DRIVE_C)"

bench: all
	$(BUILD)/bench/bench

# Installs the programs, man pages, unit, completions and documents under PREFIX, below DESTDIR
# when it is given (for staging): sudo make install, or make install PREFIX=/usr DESTDIR=/tmp/t.
install: all
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)" --strip

# The Debian package build/veltrano_VERSION_ARCH.deb, for apt install ./build/veltrano_*.deb.
package: all
	cd $(BUILD) && cpack

fuzz:
	@scripts/install-deps --with-fuzz
	@scripts/fuzz

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) build-fuzz
