# The two set-up commands: `make run` and `make test`. Everything else builds on them.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
PREFIX ?= /usr/local

.PHONY: all packages configure run test bench install pictures clean

all: configure
	cmake --build $(BUILD) -j $(JOBS)

packages:
	@tools/ensure-packages

configure: packages
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null

run: all
	tools/run-demo $(BUILD)/modemenu

test: all
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

bench: all
	$(BUILD)/modemenu_bench

# The whole program beside dialog --menu in a pseudo-terminal: docs/performance.md.
.PHONY: bench-terminal
BENCH_RUNS ?= 5
BENCH_IDLE ?= 10
bench-terminal: configure
	cmake --build $(BUILD) -j $(JOBS) --target modemenu modemenu_terminal_bench
	$(BUILD)/modemenu_terminal_bench --binary $(BUILD)/modemenu --demo demo \
	  --runs $(BENCH_RUNS) --idle $(BENCH_IDLE)

# bin/modemenu and share/man/man1/modemenu.1 under PREFIX.
install: configure
	cmake --build $(BUILD) -j $(JOBS) --target modemenu
	cmake --install $(BUILD) --prefix $(PREFIX)

# The README's pictures of the screens, drawn afresh from the program.
pictures: configure
	cmake --build $(BUILD) -j $(JOBS) --target modemenu_pictures
	$(BUILD)/modemenu_pictures demo docs/images

# --- Proof under faults and bad input ---
# The whole suite again, built with AddressSanitizer and UndefinedBehaviorSanitizer.
.PHONY: test-sanitized fuzz-ci
ASAN_BUILD ?= build-asan
test-sanitized: packages
	@cmake -S . -B $(ASAN_BUILD) -DMODEMENU_SANITIZE=ON $(CMAKE_FLAGS) >/dev/null
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

# The fuzz targets, built with clang and its sanitizers, each run FUZZ_SECONDS over its seeds.
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
fuzz-ci: packages
	@cmake -S fuzz -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=clang++ >/dev/null
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	fuzz/run-fuzzers $(FUZZ_BUILD) $(FUZZ_SECONDS)
# --- end of proof under faults and bad input ---

clean:
	rm -rf $(BUILD)
