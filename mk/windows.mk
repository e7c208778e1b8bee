# Windows: tabrix.exe cross-compiled with Debian's MinGW-w64, tested under
# wine.
#   make windows          build-windows/tabrix.exe, statically linked
#   make test-windows     the unit tests built for Windows, run under wine;
#                         then tabrix.exe under wine in the pseudo-terminal
#                         of the end-to-end tests, beside the POSIX program
#   make package-windows  build-windows/tabrix-<version>-win64.zip
# tests/windows/run.sh says how wine is set up for the tests.

WINDOWS_BUILD ?= build-windows
WINDOWS_E2E_BUILD ?= build-windows-e2e
WINDOWS_TOOLCHAIN := cmake/toolchain-mingw-w64-x86-64.cmake

.PHONY: windows test-windows package-windows deps-windows clean-windows

deps-windows:
	tools/install-deps.sh windows

$(WINDOWS_BUILD)/CMakeCache.txt:
	cmake -S . -B $(WINDOWS_BUILD) -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/$(WINDOWS_TOOLCHAIN) \
	  -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)

# The tools first, then the configure: not side by side under make -j.
windows: deps-windows
	$(MAKE) $(WINDOWS_BUILD)/CMakeCache.txt
	cmake --build $(WINDOWS_BUILD) -j $(JOBS) --target tabrix

# deps-windows installs what the suite needs too.
test-windows: windows
	WINDOWS_BUILD=$(WINDOWS_BUILD) WINDOWS_E2E_BUILD=$(WINDOWS_E2E_BUILD) JOBS=$(JOBS) \
	  tests/windows/run.sh

# The zip is checked as its user gets it: tools/check-windows-package.sh.
package-windows: windows
	cmake --build $(WINDOWS_BUILD) -j $(JOBS) --target tabrix-windows-texts
	cd $(WINDOWS_BUILD) && cpack -G ZIP
	version=$$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' $(WINDOWS_BUILD)/CMakeCache.txt) && \
	  tools/check-windows-package.sh $(WINDOWS_BUILD)/tabrix-$$version-win64.zip $$version

clean: clean-windows
clean-windows:
	rm -rf $(WINDOWS_BUILD) $(WINDOWS_E2E_BUILD)
