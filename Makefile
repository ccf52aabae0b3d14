# The two set-up commands: `make run` and `make test`. Everything else builds on them.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all packages configure run test bench clean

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

clean:
	rm -rf $(BUILD)
