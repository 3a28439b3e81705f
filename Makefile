# make run   installs what is missing, builds the program and opens it
# make test  installs what is missing, builds everything, then runs every test, also under the sanitizers
# make bench installs what is missing, builds everything, then prints the benchmark's figures
JOBS ?= $(shell nproc)
BUILD ?= build/release
SANITIZED ?= build/sanitize
# cmake's own makefiles would announce every folder they enter.
MAKEFLAGS += --no-print-directory

.PHONY: run test build program configure setup bench clean

# What the set-up installs follows the command: the program's needs, the tests' as well, the
# bench's as well. A target's choice reaches the set-up it runs first.
SETUP = test
run program: SETUP = run
bench: SETUP = bench

setup:
	@scripts/setup.sh $(SETUP)

configure: setup
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

# The program with what it needs beside it: its pictures, sound sets, chart backdrop and Cdata.dat.
program: configure
	@cmake --build $(BUILD) -j $(JOBS) --target program_folder

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: program
	$(BUILD)/bin/quorvel

# No tests found is a failure: the tests are left out of a build without GoogleTest.
test: build
	cd $(BUILD) && ctest --output-on-failure --no-tests=error -j $(JOBS)
	@cmake -S . -B $(SANITIZED) -DCMAKE_BUILD_TYPE=Debug -DQUORVEL_SANITIZE=ON >/dev/null
	@cmake --build $(SANITIZED) -j $(JOBS)
	cd $(SANITIZED) && ctest --output-on-failure --no-tests=error -j $(JOBS)

# Each figure runs in a child process with the audio driver it needs; start-up uses the one SDL
# picks, as a user's start does.
bench: build
	@$(BUILD)/bench/quorvel_bench
	@XDG_RUNTIME_DIR=$(CURDIR)/$(BUILD)/runtime $(BUILD)/bench/setcheck_bench

# Everything the build made, but the saved chords of whoever ran the program from it.
clean:
	@[ ! -d build ] || find build -mindepth 1 -depth \
	  ! -path '$(BUILD)/bin/Cdata.dat' ! -path '$(BUILD)/bin' ! -path '$(BUILD)' -delete
	@[ ! -d build ] || find build -depth -type d -empty -delete
