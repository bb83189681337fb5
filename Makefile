# The two entry points: `make run` and `make test`. Each sets up what it needs.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)

.PHONY: run test setup build bench clean

setup:
	@bash scripts/setup.sh

build: setup
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	@bash scripts/run.sh $(BUILD_DIR)

test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

bench: build
	@$(BUILD_DIR)/bench/ribbonfall_bench

clean:
	rm -rf $(BUILD_DIR)
