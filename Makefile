# make run   installs what is missing, builds and opens the program
# make test  the same build, then every test, also under the sanitizers
JOBS ?= $(shell nproc)
BUILD ?= build/release
SANITIZED ?= build/sanitize

.PHONY: run test build setup bench clean

setup:
	@scripts/setup.sh

build: setup
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/bin/quorvel

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	@cmake -S . -B $(SANITIZED) -DCMAKE_BUILD_TYPE=Debug -DQUORVEL_SANITIZE=ON >/dev/null
	@cmake --build $(SANITIZED) -j $(JOBS)
	cd $(SANITIZED) && ctest --output-on-failure -j $(JOBS)

# Each figure runs in a child process with the audio driver it needs; start-up uses the one SDL
# picks, as a user's start does.
bench: build
	@$(BUILD)/bench/quorvel_bench

clean:
	rm -rf build
