# Thin wrapper around CMake: `make run`, `make test`, `make build`.
BUILD_DIR ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
PREFIX ?= /usr/local
BENCH_DIR ?= build-bench
BENCH_FLAGS ?=

.PHONY: build run test bench fuzz install clean format format-check tidy windows windows-test dist

build:
	@tools/setup-dependencies.sh
	cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS)
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	./$(BUILD_DIR)/cc300to850

test: build
	@command -v tmux >/dev/null 2>&1 || { echo "make test: the end-to-end tests need tmux (Debian: apt-get install tmux)" >&2; exit 1; }
	@command -v patch >/dev/null 2>&1 || { echo "make test: the diff tests need patch (Debian: apt-get install patch)" >&2; exit 1; }
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS) -E '^e2e[.]'
	@# The end-to-end tests drive real terminals, tmux and signals against
	@# wall-clock timeouts; on a loaded machine one may miss its moment, so
	@# each gets a second run before it counts as failed.
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS) -R '^e2e[.]' --repeat until-pass:2

bench:
	cmake -S . -B $(BENCH_DIR) -DCMAKE_BUILD_TYPE=Release -DCC300_BENCH=ON -DCC300_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build $(BENCH_DIR) -j $(JOBS)
	if [ -x $(BENCH_DIR)/bench/micro_bench ]; then $(BENCH_DIR)/bench/micro_bench; fi
	python3 bench/run_bench.py --build-dir $(BENCH_DIR) --no-build $(BENCH_FLAGS)

# The Windows console program, cross-built with mingw-w64 (tools/setup-windows.sh
# installs it), and its tests under wine.
WINDOWS_DIR ?= build-windows
windows:
	cmake -S . -B $(WINDOWS_DIR) -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-w64-x86_64.cmake $(CMAKE_FLAGS)
	cmake --build $(WINDOWS_DIR) -j $(JOBS)

windows-test:
	tests/windows/run_windows_tests.sh

# The release packages, in $(DIST_DIR): the Linux .deb and the Windows zip,
# each built as the tests build it (cmake/Packaging.cmake says what is in
# them), from builds of their own without the tests.
DIST_DIR ?= build-dist
dist:
	@tools/setup-dependencies.sh
	@tools/setup-windows.sh
	rm -f $(DIST_DIR)/*.deb $(DIST_DIR)/*.zip $(DIST_DIR)/linux/*.deb $(DIST_DIR)/windows/*.zip
	cmake -S . -B $(DIST_DIR)/linux -DCC300_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build $(DIST_DIR)/linux -j $(JOBS)
	cd $(DIST_DIR)/linux && cpack -G DEB
	cmake -S . -B $(DIST_DIR)/windows -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-w64-x86_64.cmake \
		-DCC300_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build $(DIST_DIR)/windows -j $(JOBS) --target all cc300_windows_texts
	cd $(DIST_DIR)/windows && cpack -G ZIP
	cp $(DIST_DIR)/linux/cc300to850-*.deb $(DIST_DIR)/windows/cc300to850-*.zip $(DIST_DIR)/
	@ls $(DIST_DIR)/*.deb $(DIST_DIR)/*.zip

fuzz:
	fuzz/run_fuzz.sh 60

# The C++ sources under version control, for the formatter and the linter.
SOURCES = git ls-files '*.cpp' '*.h'

format:
	$(SOURCES) | xargs clang-format -i

format-check:
	$(SOURCES) | xargs clang-format --dry-run --Werror

tidy:
	cmake -S . -B build-tidy -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DCC300_BENCH=ON $(CMAKE_FLAGS) >/dev/null
	git ls-files 'src/*.cpp' 'tests/*.cpp' 'bench/*.cpp' | grep -v -e '/platform/windows/' -e '^tests/windows/' | \
		xargs -P $(JOBS) -n 4 clang-tidy -p build-tidy --quiet

install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD_DIR) --prefix "$(PREFIX)"

clean:
	rm -rf $(BUILD_DIR) build-*
