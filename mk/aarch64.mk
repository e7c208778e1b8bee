# The whole suite cross-built for aarch64 and run under qemu-user (a host
# without the floating-point unit):
#   make test-aarch64    install what it needs, configure, build, run every test
#
# And the data the tests of other hosts are held to, made anew on x86-64:
#   make unit-vectors     the unit's answers, tests/data/unit_vectors.txt
#   make table-checksums  the program's tables, tests/data/table_checksums.txt

AARCH64_BUILD ?= build-aarch64

.PHONY: test-aarch64 aarch64-deps unit-vectors table-checksums

aarch64-deps:
	tools/install-deps.sh aarch64

$(AARCH64_BUILD)/CMakeCache.txt:
	cmake -S . -B $(AARCH64_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-aarch64-linux-gnu.cmake $(CMAKE_FLAGS)

test-aarch64: aarch64-deps
	$(MAKE) $(AARCH64_BUILD)/CMakeCache.txt
	cmake --build $(AARCH64_BUILD) -j $(JOBS)
	cd $(AARCH64_BUILD) && ctest --output-on-failure -j $(JOBS)

unit-vectors: build
	cmake --build $(BUILD) -j $(JOBS) --target tabrix-record-unit-vectors
	./$(BUILD)/tools/tabrix-record-unit-vectors > tests/data/unit_vectors.txt

table-checksums: build
	tools/record-table-checksums.sh $(BUILD)/tabrix > tests/data/table_checksums.txt

.PHONY: clean-aarch64
clean: clean-aarch64
clean-aarch64:
	rm -rf $(AARCH64_BUILD)
