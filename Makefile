# Thin wrapper around CMake: `make run`, `make test`, `make build`.
BUILD_DIR ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
PREFIX ?= /usr/local
BENCH_DIR ?= build-bench
BENCH_FLAGS ?=

.PHONY: build run test bench fuzz install clean

build:
	cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS)
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	./$(BUILD_DIR)/cc300to850

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

bench:
	cmake -S . -B $(BENCH_DIR) -DCMAKE_BUILD_TYPE=Release -DCC300_BENCH=ON -DCC300_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build $(BENCH_DIR) -j $(JOBS)
	if [ -x $(BENCH_DIR)/bench/micro_bench ]; then $(BENCH_DIR)/bench/micro_bench; fi
	python3 bench/run_bench.py --build-dir $(BENCH_DIR) --no-build $(BENCH_FLAGS)

fuzz:
	fuzz/run_fuzz.sh 60

install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD_DIR) --prefix "$(PREFIX)"

clean:
	rm -rf $(BUILD_DIR) build-*
