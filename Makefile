# The README's commands. Each installs what is missing first.
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: run test test-asan bench screenshots deps build build-asan

deps:
	@scripts/install-deps

build: deps
	cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)
	cmake --build build -j $(JOBS)

run: build
	./build/bin/corvalen

test: build
	cd build && ctest --output-on-failure -j $(JOBS)

build-asan: deps
	cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCORVALEN_SANITIZE=ON $(CMAKE_FLAGS)
	cmake --build build-asan -j $(JOBS)

test-asan: build-asan
	cd build-asan && \
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/support/lsan.supp:print_suppressions=0 \
	UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	ctest --output-on-failure -j $(JOBS)

bench: build
	cmake --build build --target benchmarks -j $(JOBS)
	@failed=""; for b in build/bin/bench_*; do [ -x "$$b" ] || continue; echo "== $$b"; \
		"$$b" || failed="$$failed $${b##*/}"; done; \
	if [ -n "$$failed" ]; then echo "== goals missed or benchmarks failed:$$failed"; exit 1; fi; \
	echo "== every benchmark met its goals"

screenshots: build
	cmake --build build --target screenshots -j $(JOBS)
	rm -rf build/screenshots
	./build/bin/screenshots build/screenshots
	./build/bin/screenshots build/screenshots window-review 2x
