# The front door: `make run` and `make test`. Both install what is missing, configure and build
# incrementally. Build trees live under build/. Each step prints one line; a build prints only
# the warnings and errors of the compiler, in full.
JOBS        ?= $(shell nproc)
BUILD       := build
FUZZ_SECONDS ?= 60
ARGS        ?=

# The suites that run threads (the engine's worker, the refresh's parsers, the shared state,
# search, the window) and so run again under ThreadSanitizer.
TSAN_SUITES := ^(engine|state|mail_state|mail_search_(provider|build)|app|pane|setup_sheet|imap_parse_pool)

.PHONY: all deps run test unit fuzz bench tsan build-release build-test build-fuzz build-bench \
        build-tsan format clean

all: build-release

deps:
	@bash scripts/install-deps.sh

# scripts/build.sh configures a tree when it is new or its options changed, then builds it.
build-release: deps
	@bash scripts/build.sh $(BUILD)/release $(JOBS) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMAIL_TESTS=OFF

build-test: deps
	@bash scripts/build.sh $(BUILD)/test $(JOBS) -DCMAKE_BUILD_TYPE=Debug -DMAIL_SANITIZE=ON

build-fuzz: deps
	@bash scripts/build.sh $(BUILD)/fuzz $(JOBS) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMAIL_TESTS=OFF \
	  -DMAIL_FUZZ=ON -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16

# ThreadSanitizer cannot share a tree with AddressSanitizer: this tree holds only TSAN_SUITES.
build-tsan: deps
	@MAIL_BUILD_TARGET=tsan_suites bash scripts/build.sh $(BUILD)/tsan $(JOBS) \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMAIL_TSAN=ON '-DMAIL_TSAN_SUITES=$(TSAN_SUITES)'

build-bench: deps
	@bash scripts/build.sh $(BUILD)/bench $(JOBS) -DCMAKE_BUILD_TYPE=Release -DMAIL_TESTS=OFF -DMAIL_BENCH=ON

# Starts Mail. Options after ARGS=, e.g. make run ARGS="--scene wide".
run: build-release
	@$(BUILD)/release/apps/mail/mail $(ARGS)

# Every suite in the one sanitized tree: unit suites, the integration suites (which start their
# own loopback servers) and the replay of every fuzz target's seeds and kept regression inputs.
# Nothing depends on time or chance; CTest's summary closes the output.
test: build-test
	@echo "test: every suite in $(BUILD)/test"
	@cd $(BUILD)/test && ctest -j $(JOBS) --output-on-failure --timeout 600

# Only some CTest suites; SUITE=regex picks by name, e.g. make unit SUITE=ingest
unit: build-test
	@cd $(BUILD)/test && ctest -j $(JOBS) --output-on-failure $(if $(SUITE),-R '$(SUITE)')

# TSAN_SUITES under ThreadSanitizer; the first race stops its suite.
tsan: build-tsan
	@echo "tsan: $(TSAN_SUITES) in $(BUILD)/tsan"
	@cd $(BUILD)/tsan && TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$(CURDIR)/tests/tsan.supp" \
	  ctest -j $(JOBS) --output-on-failure --timeout 600 -R '$(TSAN_SUITES)'

# Live fuzzing under libFuzzer in the clang tree, FUZZ_SECONDS each; FUZZ=regex picks targets.
fuzz: build-fuzz
	@FUZZ_SECONDS=$(FUZZ_SECONDS) bash scripts/run-fuzzers.sh $(BUILD)/fuzz

bench: build-bench
	@bash scripts/run-benchmarks.sh $(BUILD)/bench

format:
	@git ls-files '*.cpp' '*.hpp' | xargs clang-format -i

clean:
	@rm -rf $(BUILD)
