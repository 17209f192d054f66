# The front door: `make run` and `make test`. Both install what is missing, configure and build
# incrementally. Build trees live under build/.
JOBS        ?= $(shell nproc)
BUILD       := build
CMAKE_GEN   := -G "Unix Makefiles"
FUZZ_SECONDS ?= 60
ARGS        ?=

.PHONY: all deps run test unit fuzz bench build-release build-test build-fuzz build-bench format clean

all: build-release

deps:
	@bash scripts/install-deps.sh

$(BUILD)/release/CMakeCache.txt: | deps
	@cmake -S . -B $(BUILD)/release $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMAIL_TESTS=OFF >/dev/null

$(BUILD)/test/CMakeCache.txt: | deps
	@cmake -S . -B $(BUILD)/test $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DMAIL_SANITIZE=ON >/dev/null

$(BUILD)/fuzz/CMakeCache.txt: | deps
	@cmake -S . -B $(BUILD)/fuzz $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMAIL_TESTS=OFF \
	  -DMAIL_FUZZ=ON -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16 >/dev/null

$(BUILD)/bench/CMakeCache.txt: | deps
	@cmake -S . -B $(BUILD)/bench $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DMAIL_TESTS=OFF -DMAIL_BENCH=ON >/dev/null

build-release: deps $(BUILD)/release/CMakeCache.txt
	@cmake --build $(BUILD)/release -j $(JOBS) -- --no-print-directory -s

build-test: deps $(BUILD)/test/CMakeCache.txt
	@cmake --build $(BUILD)/test -j $(JOBS) -- --no-print-directory -s

build-fuzz: deps $(BUILD)/fuzz/CMakeCache.txt
	@cmake --build $(BUILD)/fuzz -j $(JOBS) -- --no-print-directory -s

build-bench: deps $(BUILD)/bench/CMakeCache.txt
	@cmake --build $(BUILD)/bench -j $(JOBS) -- --no-print-directory -s

# Starts Mail. Options after ARGS=, e.g. make run ARGS="--scene wide".
run: build-release
	@$(BUILD)/release/apps/mail/mail $(ARGS)

# Every suite: the fuzzers for a short while first, then every CTest suite (unit and the
# integration suites, which start their own loopback servers). CTest's summary closes the output.
test: build-test build-fuzz
	@FUZZ_SECONDS=20 bash scripts/run-fuzzers.sh $(BUILD)/fuzz
	@cd $(BUILD)/test && ctest -j $(JOBS) --output-on-failure --timeout 600

# Only the CTest suites; SUITE=regex picks some, e.g. make unit SUITE=ingest
unit: build-test
	@cd $(BUILD)/test && ctest -j $(JOBS) --output-on-failure $(if $(SUITE),-R '$(SUITE)')

fuzz: build-fuzz
	@FUZZ_SECONDS=$(FUZZ_SECONDS) bash scripts/run-fuzzers.sh $(BUILD)/fuzz

bench: build-bench
	@bash scripts/run-benchmarks.sh $(BUILD)/bench

format:
	@git ls-files '*.cpp' '*.hpp' | xargs clang-format -i

clean:
	@rm -rf $(BUILD)
