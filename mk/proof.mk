# The proof: every table a step count can give (-32768 to 32767), as each
# host's own program writes it through its own file driver, under each
# arithmetic the host has, held to the digests recorded from the x86-64
# program (tests/data/proof-unit.txt.gz, tests/data/proof-software.txt.gz).
# The x86-64 program is the release build, as it is shipped; each other
# host's program is that of its own preset. PROOF_JOBS runs that many
# programs at a time (default: the cores); PROOF_ARGS passes options on
# (--stop, --sample); tools/proof.py says what is compared.

PROOF_JOBS ?= $(shell nproc)
PROOF_REFERENCE = build-release/tabrix
PROOF_RUNNER = build-windows/proof/proof-windows-runner.exe
PROOF = tools/proof.py check --jobs $(PROOF_JOBS) --reference $(PROOF_REFERENCE)

.PHONY: proof proof-aarch64 proof-windows proof-web proof-sample record-proof \
  proof-record proof-native-sample proof-aarch64-sample proof-windows-sample proof-web-sample \
  deps-proof proof-windows-runner

deps-proof:
	tools/install-deps.sh proof

# The tools first, then the builds: one after the other, not side by side
# under make -j.
proof: deps-proof ## every table of x86-64, the unit and the software arithmetic [1.5 min]
	$(MAKE) release
	$(PROOF) native --program build-release/tabrix $(PROOF_ARGS)

proof-aarch64: deps-proof ## every table of the aarch64 program under qemu-user (software) [6 min, PROOF_JOBS=8]
	$(MAKE) release aarch64
	$(PROOF) aarch64 --arith software --program build-aarch64/tabrix \
	  --launcher "qemu-aarch64 -L /" $(PROOF_ARGS)

# The runner starts tabrix.exe per count inside one Windows session.
proof-windows-runner: windows
	mkdir -p $(dir $(PROOF_RUNNER))
	x86_64-w64-mingw32-g++ -std=c++20 -O2 -Wall -Wextra -Werror -static \
	  -o $(PROOF_RUNNER) tools/proof-windows-runner.cpp

proof-windows: deps-proof ## every table of tabrix.exe under wine, both arithmetics [14 min, 15 jobs]
	$(MAKE) release proof-windows-runner
	$(PROOF) windows --program build-windows/tabrix.exe --runner $(PROOF_RUNNER) $(PROOF_ARGS)

proof-web: deps-proof ## every table of the page's program under Node (software) [1 min]
	$(MAKE) release web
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
proof-sample: ## the four on every 97th count and the edge counts, as CI does [1.5 min]
	$(MAKE) proof-native-sample
	$(MAKE) proof-aarch64-sample
	$(MAKE) proof-windows-sample
	$(MAKE) proof-web-sample

record-proof: deps-proof ## tests/data/proof-*.txt.gz made anew from the x86-64 program [1.5 min]
	$(MAKE) release
	tools/proof.py record --jobs $(PROOF_JOBS) build-release/tabrix

# The recorded files name this target.
proof-record: record-proof
