# The two commands of the project:
#   make run    install what the program needs, configure and build the
#               program alone (in build-run, nothing of the tests), run it
#   make test   install what the tests need, configure, build, run every test
#
# `make help` lists every target and how long it takes. Every build is a
# CMake preset (CMakePresets.json: one configuration, its folder, its build
# and its tests); the targets here and in mk/*.mk only install what a
# preset needs and run it, so `cmake --workflow --preset NAME` does the same
# without make. The names follow one rule:
#   NAME              builds the configuration (release, windows, web, ...)
#   ACTION-NAME       does ACTION for it: test-, proof-, package-, check-,
#                     bench-, serve-, clean-; the bare ACTION is that of
#                     the default build or of every host
#   deps-GROUP        installs a group of tools/install-deps.sh
#   record-DATA       makes recorded data of tests/data anew
#
# A target's line in `make help` is its `##` comment: `target: ... ## what
# it does [typical time]`, in any mk/*.mk too.

# The jobs of a build and of the tests: CMake's own setting when it is set.
JOBS ?= $(or $(CMAKE_BUILD_PARALLEL_LEVEL),$(shell nproc))
# Cache settings of your own for a configure (-DNAME=VALUE ...).
CMAKE_FLAGS ?=
PREFIX ?= /usr/local

# A preset configured (with CMAKE_FLAGS), built and, when it has tests,
# tested: $(call workflow,NAME).
workflow = $(if $(CMAKE_FLAGS),cmake --preset $(1) $(CMAKE_FLAGS) >/dev/null && )CMAKE_BUILD_PARALLEL_LEVEL=$(JOBS) CTEST_PARALLEL_LEVEL=$(JOBS) cmake --workflow --preset $(1)
# A preset configured and built, the targets given or all:
# $(call preset_build,NAME[,TARGETS]).
preset_build = cmake --preset $(1) $(CMAKE_FLAGS) && cmake --build --preset $(1) -j $(JOBS)$(if $(2), --target $(2))

.PHONY: all help build run test deps deps-run release install package \
  test-asan test-builds test-without-terminal fuzz bench deps-bench deps-fuzz \
  check-format check-tidy check-make-run check-package deps-health deps-package clean

all: build

help: ## this list
	@echo "make TARGET [JOBS=n] [CMAKE_FLAGS=-D...]"
	@echo "(typical times: JOBS=4 and PROOF_JOBS=6 on 15 cores shared with other builds, from a clean tree)"
	@awk -F':.*## ' '/^[A-Za-z0-9_.-]+:.*## / { printf "  %-24s %s\n", $$1, $$2 }' $(MAKEFILE_LIST)

build: ## the program and its tests in build/ (the default preset), no install [40 s]
	$(call preset_build,default)

# Configured every time, so that the directory builds the program alone
# whatever options it was left with. Only the program reads standard input:
# the answers to its questions, when there is no terminal.
run: ## install what the program needs, build it alone in build-run/, run it [5 s to the prompt]
	tools/install-deps.sh run </dev/null
	$(call workflow,run) </dev/null
	./build-run/tabrix

deps: ## install what the build and the tests need
	tools/install-deps.sh

deps-run:
	tools/install-deps.sh run

# Configured only once the tools are installed: under make -j a prerequisite
# beside deps could start before them.
test: deps ## install what the tests need, build build/, run every test [40 s]
	$(call workflow,default)

release: ## the program as it is shipped, in build-release/ (release preset) [5 s]
	$(call workflow,release)

# DESTDIR, when set, is put before the prefix (a staged install).
install: release ## install the release build under PREFIX (/usr/local), DESTDIR staged
	cmake --install build-release --prefix $(PREFIX)

deps-package:
	tools/install-deps.sh package

package: release ## the Debian package, build-release/tabrix_<version>_<arch>.deb [10 s]
	cd build-release && cpack -G DEB

check-package: deps-package ## the Debian package as lintian reads it (make package first) [2 s]
	lintian --fail-on error build-release/tabrix_*.deb

# The suite once more in builds that show other faults.
test-asan: ## the whole suite under AddressSanitizer and UBSan, build-asan/ [45 s]
	JOBS=$(JOBS) tools/run-sanitized-tests.sh

test-builds: ## the whole suite in Release with g++ and with clang++, build-check/ [1 min]
	JOBS=$(JOBS) tools/check-builds.sh --test

test-without-terminal: ## the end-to-end tests as on a host without a terminal, each skip said [30 s]
	JOBS=$(JOBS) tools/check-e2e-marks.sh

deps-fuzz:
	tools/install-deps.sh fuzz

FUZZ_SECONDS ?= 20
fuzz: ## every libFuzzer target FUZZ_SECONDS (20) over its corpus, build-fuzz/ [1.5 min]
	JOBS=$(JOBS) tools/run-fuzz.sh $(FUZZ_SECONDS)

deps-bench:
	tools/install-deps.sh bench

bench: deps-bench ## every benchmark of bench/run.sh and its report, build-bench/ [40 s]
	JOBS=$(JOBS) bench/run.sh

deps-health:
	tools/install-deps.sh health

check-format: deps-health ## the shape of every source (clang-format) [5 s]
	tools/check-format.sh

# Only configured: clang-tidy reads the compile commands.
check-tidy: deps-health ## clang-tidy over the POSIX build's sources (build/), warnings as errors [10 s]
	cmake --preset default $(CMAKE_FLAGS) >/dev/null
	tools/check-tidy.sh build

check-make-run: ## make run from a clean clone, the tests' packages hidden (root) [15 s]
	tools/check-make-run.sh

# Every build folder: the presets' (mk/*.mk add their own to clean).
clean: ## remove every build folder
	rm -rf build build-run build-release build-asan build-check build-fuzz build-bench

include $(sort $(wildcard mk/*.mk))
