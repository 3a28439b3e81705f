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

bench: build
	@for b in $(BUILD)/bench/*_bench; do [ -x "$$b" ] && QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy "$$b"; done

clean:
	rm -rf build
