# The proof: every table a step count can give (-32768 to 32767), as each
# host's own program writes it through its own file driver, under each
# arithmetic the host has, held to the digests recorded from the x86-64
# program (tests/data/proof-unit.txt.gz, tests/data/proof-software.txt.gz).
#   make proof              x86-64, the unit and the software arithmetic
#   make proof-aarch64      the aarch64 program under qemu-user (software)
#   make proof-windows      tabrix.exe under wine (unit and software)
#   make proof-web          the page's program under Node (software)
#   make proof-sample       all four on every 97th count and the edge counts
#   make proof-record       the digests made anew from the x86-64 program
# PROOF_JOBS runs that many programs at a time (default: the cores);
# tools/proof.py says what is compared.

PROOF_BUILD ?= build-proof
PROOF_AARCH64_BUILD ?= build-proof-aarch64
PROOF_JOBS ?= $(shell nproc)
PROOF_REFERENCE = $(PROOF_BUILD)/tabrix
PROOF_RUNNER = $(WINDOWS_BUILD)/proof/proof-windows-runner.exe
PROOF = tools/proof.py check --jobs $(PROOF_JOBS) --reference $(PROOF_REFERENCE)

.PHONY: proof proof-aarch64 proof-windows proof-web proof-sample proof-record \
  proof-native-sample proof-aarch64-sample proof-windows-sample proof-web-sample \
  proof-deps proof-program proof-aarch64-program proof-windows-program clean-proof

# The x86-64 program, built as it is shipped: the reference of every host.
$(PROOF_BUILD)/CMakeCache.txt:
	cmake -S . -B $(PROOF_BUILD) -DCMAKE_BUILD_TYPE=Release -DTABRIX_BUILD_TESTS=OFF $(CMAKE_FLAGS)

proof-deps:
	tools/install-deps.sh proof

# Configured only once the tools are installed.
proof-program: proof-deps
	$(MAKE) $(PROOF_BUILD)/CMakeCache.txt
	cmake --build $(PROOF_BUILD) -j $(JOBS) --target tabrix

$(PROOF_AARCH64_BUILD)/CMakeCache.txt:
	cmake -S . -B $(PROOF_AARCH64_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-aarch64-linux-gnu.cmake \
	  -DCMAKE_BUILD_TYPE=Release -DTABRIX_BUILD_TESTS=OFF $(CMAKE_FLAGS)

proof-aarch64-program: aarch64-deps
	$(MAKE) $(PROOF_AARCH64_BUILD)/CMakeCache.txt
	cmake --build $(PROOF_AARCH64_BUILD) -j $(JOBS) --target tabrix

# The runner starts tabrix.exe per count inside one Windows session.
proof-windows-program: windows
	mkdir -p $(dir $(PROOF_RUNNER))
	x86_64-w64-mingw32-g++ -std=c++20 -O2 -Wall -Wextra -Werror -static \
	  -o $(PROOF_RUNNER) tools/proof-windows-runner.cpp

proof: proof-program
	$(PROOF) native --program $(PROOF_BUILD)/tabrix $(PROOF_ARGS)

# The tools first, then the builds: one after the other, not side by side
# under make -j.
proof-aarch64: proof-program
	$(MAKE) proof-aarch64-program
	$(PROOF) aarch64 --arith software --program $(PROOF_AARCH64_BUILD)/tabrix \
	  --launcher "qemu-aarch64 -L /" $(PROOF_ARGS)

proof-windows: proof-program
	$(MAKE) proof-windows-program
	$(PROOF) windows --program $(WINDOWS_BUILD)/tabrix.exe --runner $(PROOF_RUNNER) $(PROOF_ARGS)

proof-web: proof-program
	$(MAKE) web
	$(PROOF) web --arith software --dist $(WEB_DIST) $(PROOF_ARGS)

proof-native-sample:
	$(MAKE) proof PROOF_ARGS=--sample
proof-aarch64-sample:
	$(MAKE) proof-aarch64 PROOF_ARGS=--sample
proof-windows-sample:
	$(MAKE) proof-windows PROOF_ARGS=--sample
proof-web-sample:
	$(MAKE) proof-web PROOF_ARGS=--sample

# One after the other: each uses every core it is given.
proof-sample:
	$(MAKE) proof-native-sample
	$(MAKE) proof-aarch64-sample
	$(MAKE) proof-windows-sample
	$(MAKE) proof-web-sample

proof-record: proof-program
	tools/proof.py record --jobs $(PROOF_JOBS) $(PROOF_BUILD)/tabrix

clean: clean-proof
clean-proof:
	rm -rf $(PROOF_BUILD) $(PROOF_AARCH64_BUILD)
