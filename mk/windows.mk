# Windows: tabrix.exe cross-compiled with Debian's MinGW-w64 (the windows
# preset, build-windows), tested under wine; the sessions of tabrix.exe in
# the pseudo-terminal beside the POSIX program are a native build of their
# own (the windows-e2e preset, build-windows-e2e). tests/windows/run.sh
# says how wine is set up for the tests.

.PHONY: windows test-windows package-windows deps-windows check-tidy-windows clean-windows

deps-windows:
	tools/install-deps.sh windows

# The tools first, then the configure: not side by side under make -j.
windows: deps-windows ## build-windows/tabrix.exe, statically linked [5 s]
	$(call preset_build,windows,tabrix)

# deps-windows installs what the suite needs too.
test-windows: windows ## the unit tests under wine, then tabrix.exe's sessions beside the POSIX program [1.5 min]
	JOBS=$(JOBS) tests/windows/run.sh

# The zip is checked as its user gets it: tools/check-windows-package.sh.
package-windows: windows ## build-windows/tabrix-<version>-win64.zip, checked [5 s]
	cmake --build --preset windows -j $(JOBS) --target tabrix-windows-texts
	cd build-windows && cpack -G ZIP
	version=$$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-windows/CMakeCache.txt) && \
	  tools/check-windows-package.sh build-windows/tabrix-$$version-win64.zip $$version

# Only configured: clang-tidy reads the compile commands.
check-tidy-windows: deps-windows ## clang-tidy over the Windows host's sources, MinGW-w64's headers [10 s]
	$(MAKE) deps-health
	cmake --preset windows $(CMAKE_FLAGS) >/dev/null
	tools/check-tidy.sh build-windows

clean: clean-windows
clean-windows:
	rm -rf build-windows build-windows-e2e
