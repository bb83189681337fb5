# The two entry points are `make run` and `make test`; each sets up what it needs.
BUILD_DIR ?= build
CLANG_DIR ?= build-clang
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 60
# Another build of the program to measure beside this one (make bench BENCH_OTHER=path).
BENCH_OTHER ?=

.PHONY: run test check setup build build-clang bench fuzz format lint clean package

setup:
	@bash scripts/setup.sh

build: setup
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DRIBBONFALL_WERROR=ON >/dev/null
	@cmake --build $(BUILD_DIR) -j $(JOBS)

# The same tree with clang++, warnings as errors, sanitizers and the fuzz harnesses
# (at -O1 with line tables: what the sanitizers need, and a quicker build).
build-clang: setup
	@cmake -S . -B $(CLANG_DIR) -G Ninja -DCMAKE_BUILD_TYPE=None -DCMAKE_CXX_FLAGS="-O1 -gline-tables-only" \
		-DCMAKE_CXX_COMPILER=clang++ \
		-DRIBBONFALL_WERROR=ON -DRIBBONFALL_FUZZ=ON -DRIBBONFALL_WINDOW=OFF >/dev/null
	@cmake --build $(CLANG_DIR) -j $(JOBS)

run: build
	@bash scripts/run.sh $(BUILD_DIR)

# Everything: unit suites of both builds, the fuzz harnesses briefly, lint, page and end-to-end suites.
test: build build-clang
	@cd $(CLANG_DIR) && ctest --output-on-failure -j $(JOBS) -L 'unit|fuzz'
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

# The unit suites alone, in seconds.
check: build
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS) -L unit

bench: build
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target benchmarks
	@$(BUILD_DIR)/bench/ribbonfall_bench
	@$(BUILD_DIR)/bench/lanes_bench
	@$(BUILD_DIR)/bench/import_bench
	@$(BUILD_DIR)/bench/targets_bench
	@$(BUILD_DIR)/bench/render_bench
	@$(BUILD_DIR)/bench/preview_bench
	@bash bench/cli_footprint.sh $(BUILD_DIR)/ribbonfall $(BENCH_OTHER)

# The Debian package: $(BUILD_DIR)/ribbonfall_<version>_<arch>.deb.
package: build
	@cd $(BUILD_DIR) && cpack

fuzz: build-clang
	@bash scripts/fuzz.sh $(CLANG_DIR) $(FUZZ_SECONDS)

format: setup
	@git ls-files '*.cpp' '*.hpp' | xargs clang-format -i
	@cd web && npm run --silent format

lint: setup
	@git ls-files '*.cpp' '*.hpp' | xargs clang-format --dry-run --Werror
	@cd web && npm run --silent lint

clean:
	rm -rf $(BUILD_DIR) $(CLANG_DIR)
