# Cellora: `make run` sets up, builds and starts the app; `make test` sets up, builds and runs every test.
JOBS ?= $(shell nproc)
FILE ?=
FUZZ_SECONDS ?= 60

.PHONY: bootstrap configure build run test test-release test-asan bench fuzz clean

bootstrap:
	@bash scripts/bootstrap.sh

configure: bootstrap
	@cmake --preset release >/dev/null

build: configure
	@cmake --build --preset release -j $(JOBS)

run: build
	./build/release/src/app/cellora $(FILE)

test-release: build
	ctest --preset release -j $(JOBS)

test-asan: bootstrap
	@cmake --preset asan >/dev/null
	@cmake --build --preset asan -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --preset asan -j $(JOBS)

test: test-release test-asan

bench: build
	@for b in build/release/bench/bench_*; do echo "== $$b"; $$b; done

# libFuzzer targets (clang): each runs FUZZ_SECONDS on its corpus; findings go to build/fuzz/artifacts.
fuzz: bootstrap
	@cmake --preset fuzz >/dev/null
	@cmake --build --preset fuzz -j $(JOBS)
	@bash scripts/run_fuzzers.sh build/fuzz $(FUZZ_SECONDS)

clean:
	rm -rf build
