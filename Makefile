# Cellora: `make run` sets up, builds and starts the app; `make test` sets up, builds and runs every test.
JOBS ?= $(shell nproc)
FILE ?=

.PHONY: bootstrap configure build run test test-release test-asan bench clean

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

clean:
	rm -rf build
