# `make run` and `make test`, which the set-up commands `./setup run` and `./setup test` end
# in once make itself is there. Everything else builds on them. Each target installs the
# Debian packages it needs first (tools/ensure-packages).
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
# The project's own builds ask for the fast program; CMake's defaults are a distribution's.
FAST_BUILD = -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMODEMENU_STATIC_LIBSTDCXX=ON -DMODEMENU_COMPACT=ON
PREFIX ?= /usr/local
DESTDIR ?=

# Without root, the packages' line for root is followed by the make command to run again.
ENSURE_PACKAGES = tools/ensure-packages --again "$(strip make $(MAKECMDGOALS))"

# One line per step: no "Entering directory" from the makes that CMake runs.
MAKEFLAGS += --no-print-directory

.PHONY: all program tests run test bench install uninstall deb pictures clean

all: program

# The program alone needs the compiler and ncurses. A build directory first set up here
# builds nothing else; one that `make test` set up keeps its tests.
program:
	@$(ENSURE_PACKAGES) build
	@cmake -S . -B $(BUILD) $(if $(wildcard $(BUILD)/CMakeCache.txt),,-DBUILD_TESTING=OFF) \
	  $(FAST_BUILD) $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target modemenu manual

# Everything: the program, the tests, the benchmarks and the tools.
tests:
	@$(ENSURE_PACKAGES) test
	@cmake -S . -B $(BUILD) -DBUILD_TESTING=ON $(FAST_BUILD) $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

run: program
	@tools/run-demo $(BUILD)/modemenu

test: tests
	@tools/run-tests $(BUILD) -j $(JOBS)

# The set-up commands tried on a fresh minimal Debian root, which takes many minutes; it
# says how long each took. Under `make test` the same check skips unless asked for.
.PHONY: test-fresh-root
test-fresh-root:
	@$(ENSURE_PACKAGES) fresh-root
	@MODEMENU_FRESH_ROOT=1 tools/fresh-root-check

# A real power cut during saves, on ext4 and xfs on a loop device, both ways a save goes;
# a few hundred cycles each, as root. It says how many saves reported done were lost.
.PHONY: power-cut
POWER_CUT_CYCLES ?= 200
power-cut: tests
	@tools/ensure-packages power-cut
	@for fs in ext4 xfs; do for mode in rename inplace; do \
	  tools/power-cut-loop $$fs $(POWER_CUT_CYCLES) $$mode $(BUILD) || exit 1; done; done

bench: tests
	$(BUILD)/modemenu_bench

# The program as one statically linked file, build-static/modemenu, for copying to a machine
# without ncurses; the default build stays dynamic.
.PHONY: static
STATIC_BUILD ?= build-static
static:
	@$(ENSURE_PACKAGES) build
	@cmake -S . -B $(STATIC_BUILD) -DBUILD_TESTING=OFF -DMODEMENU_STATIC=ON $(FAST_BUILD) \
	  $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(STATIC_BUILD) -j $(JOBS) --target modemenu

# The whole program beside dialog --menu and whiptail --menu in a pseudo-terminal:
# docs/performance.md.
.PHONY: bench-terminal
BENCH_RUNS ?= 5
BENCH_IDLE ?= 10
bench-terminal: tests
	$(BUILD)/modemenu_terminal_bench --binary $(BUILD)/modemenu --demo demo \
	  --runs $(BENCH_RUNS) --idle $(BENCH_IDLE)

# The stripped program in PREFIX/bin and its manual in PREFIX/share/man/man1, under DESTDIR
# when it is given; `make uninstall` removes exactly the files the last install put there.
install: program
	@DESTDIR=$(DESTDIR) cmake --install $(BUILD) --prefix $(PREFIX) --strip

uninstall:
	@DESTDIR=$(DESTDIR) cmake -DMANIFEST=$(BUILD)/install_manifest.txt -P cmake/uninstall.cmake

# build-deb/modemenu_VERSION_ARCH.deb and the source package, built through debian/ with
# dpkg-buildpackage, as a Debian maintainer builds them.
DEB_BUILD ?= build-deb
deb:
	@$(ENSURE_PACKAGES) deb
	@JOBS=$(JOBS) tools/build-deb $(DEB_BUILD)

# The README's pictures of the screens, drawn afresh from the program.
pictures: tests
	$(BUILD)/modemenu_pictures demo docs/images

# --- Proof under faults and bad input ---
# The whole suite again, built with AddressSanitizer and UndefinedBehaviorSanitizer.
.PHONY: test-sanitized fuzz-ci
ASAN_BUILD ?= build-asan
test-sanitized:
	@$(ENSURE_PACKAGES) test
	@cmake -S . -B $(ASAN_BUILD) -DMODEMENU_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	@tools/run-tests $(ASAN_BUILD) -j $(JOBS)

# The fuzz targets, built with clang and its sanitizers, each run FUZZ_SECONDS over its seeds.
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
fuzz-ci:
	@$(ENSURE_PACKAGES) test
	@cmake -S fuzz -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=clang++ >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS)
	fuzz/run-fuzzers $(FUZZ_BUILD) $(FUZZ_SECONDS)
# --- end of proof under faults and bad input ---

clean:
	rm -rf $(BUILD)
