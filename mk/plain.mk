# The ISO C host (src/host/plain) as the build's own host, with the shared
# end-to-end suite run against it:
#   make test-plain   the plain preset (build-plain): build, run every test
#                     that starts the program (those that need a terminal
#                     skipped, each saying why)
#
# The normal build makes it too, beside the POSIX program, as tabrix-plain,
# and holds its tables to the POSIX program's (e2e.CompareHosts).

.PHONY: test-plain clean-plain

# The plain preset: TABRIX_PLATFORM=plain in build-plain.
test-plain: deps ## the shared end-to-end suite against the ISO C host, build-plain/ [40 s]
	$(call workflow,plain)

clean: clean-plain
clean-plain:
	rm -rf build-plain
