# The ISO C host (src/host/plain) as the build's own host, with the shared
# end-to-end suite run against it:
#   make test-plain   configure build-plain for it, build, run every test
#                     that starts the program (those that need a terminal
#                     skipped, each saying why)
#
# The normal build makes it too, beside the POSIX program, as tabrix-plain,
# and holds its tables to the POSIX program's (e2e.CompareHosts).

PLAIN_BUILD ?= build-plain

.PHONY: test-plain clean-plain

$(PLAIN_BUILD)/CMakeCache.txt:
	cmake -S . -B $(PLAIN_BUILD) -DTABRIX_PLATFORM=plain $(CMAKE_FLAGS)

test-plain: deps
	$(MAKE) $(PLAIN_BUILD)/CMakeCache.txt
	cmake --build $(PLAIN_BUILD) -j $(JOBS)
	cd $(PLAIN_BUILD) && ctest --output-on-failure -j $(JOBS) -L 'e2e|console-screen|pic'

clean: clean-plain
clean-plain:
	rm -rf $(PLAIN_BUILD)
