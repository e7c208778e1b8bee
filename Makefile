# The two commands of the project:
#   make run    install what the program needs, configure and build the
#               program alone (in build-run, nothing of the tests), run it
#   make test   install what the tests need, configure, build, run every test
#
# Installing and packaging, from a release build of the program alone:
#   make install [PREFIX=/usr/local] [DESTDIR=...]
#   make package   the Debian package, build-release/tabrix_<version>_<arch>.deb

BUILD ?= build
# The jobs of a build and of the tests: CMake's own setting when it is set.
JOBS ?= $(or $(CMAKE_BUILD_PARALLEL_LEVEL),$(shell nproc))
CMAKE_FLAGS ?=
RELEASE_BUILD ?= build-release
RUN_BUILD ?= build-run
PREFIX ?= /usr/local

.PHONY: all build run test deps clean install package release

all: build

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

# Configured every time, so that the directory builds the program alone
# whatever options it was left with. Only the program reads standard input:
# the answers to its questions, when there is no terminal.
run:
	tools/install-deps.sh run </dev/null
	cmake -S . -B $(RUN_BUILD) -DTABRIX_BUILD_TESTS=OFF $(CMAKE_FLAGS) </dev/null
	cmake --build $(RUN_BUILD) -j $(JOBS) --target tabrix </dev/null
	./$(RUN_BUILD)/tabrix

deps:
	tools/install-deps.sh

# Configured only once the tools are installed: under make -j a prerequisite
# beside deps could start before them.
test: deps
	$(MAKE) $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

$(RELEASE_BUILD)/CMakeCache.txt:
	cmake -S . -B $(RELEASE_BUILD) -DCMAKE_BUILD_TYPE=Release -DTABRIX_BUILD_TESTS=OFF $(CMAKE_FLAGS)

release: $(RELEASE_BUILD)/CMakeCache.txt
	cmake --build $(RELEASE_BUILD) -j $(JOBS)

# DESTDIR, when set, is put before the prefix (a staged install).
install: release
	cmake --install $(RELEASE_BUILD) --prefix $(PREFIX)

package: release
	cd $(RELEASE_BUILD) && cpack -G DEB

# Every build folder: the targets' here and in mk/*.mk (which add their own
# to clean), and those of the scripts beside them (sanitizers, fuzzing,
# benchmarks).
clean:
	rm -rf $(BUILD) $(RELEASE_BUILD) $(RUN_BUILD) build-asan build-fuzz build-bench build-check

include $(sort $(wildcard mk/*.mk))
