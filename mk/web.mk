# tabrix in the browser: the page's program as WebAssembly (the web preset,
# build-web/wasm, Emscripten's toolchain through
# cmake/toolchain-emscripten.cmake), and the static site made from it in
# build-web/dist: the page, the program, the terminal's script, its fit to
# the page's width, and its style; the manual as HTML, and the lookup
# routines of examples/. The page's tests compare its tables with the
# release build's.

WEB_DIST := build-web/dist
WEB_WASM := build-web/wasm
XTERM := web/node_modules/@xterm/xterm
XTERM_FIT := web/node_modules/@xterm/addon-fit
WEB_PAGE := web/index.html web/words.js web/page.js web/page.css web/manual.css web/favicon.svg
WEB_EXAMPLES := examples/pic16-short.asm examples/pic16-long.asm examples/pic18.asm

.PHONY: web deps-web serve-web test-web bench-web check-tidy-web clean-web

deps-web:
	tools/install-deps.sh web

web/node_modules/.package-lock.json: web/package.json web/package-lock.json
	cd web && npm ci --no-audit --no-fund
	touch $@

tests/web/node_modules/.package-lock.json: tests/web/package.json tests/web/package-lock.json
	cd tests/web && npm ci --no-audit --no-fund
	touch $@

# The tools first, then npm and the build: not side by side under -j.
web: deps-web ## the static site in build-web/dist [10 s, npm's first install more]
	$(MAKE) web/node_modules/.package-lock.json
	$(call workflow,web)
	mkdir -p $(WEB_DIST)
	cp $(WEB_PAGE) $(WEB_DIST)/
	mkdir -p $(WEB_DIST)/examples
	cp $(WEB_EXAMPLES) $(WEB_DIST)/examples/
	tools/manual-html.sh docs/tabrix.1 > $(WEB_DIST)/manual.html
	cp $(WEB_WASM)/tabrix.js $(WEB_WASM)/tabrix.wasm $(WEB_DIST)/
	cp $(XTERM)/lib/xterm.js $(XTERM)/css/xterm.css $(WEB_DIST)/
	cp $(XTERM)/LICENSE $(WEB_DIST)/xterm.LICENSE.txt
	cp $(XTERM_FIT)/lib/addon-fit.js $(WEB_DIST)/
	cp $(XTERM_FIT)/LICENSE $(WEB_DIST)/addon-fit.LICENSE.txt
	@echo "built $(WEB_DIST)"

serve-web: web ## serves build-web/dist on 127.0.0.1, port 8080 or PORT=
	node web/serve.mjs $(WEB_DIST)

# The release build is the native program whose tables the page's must equal.
test-web: web ## the page in headless Chromium, against the native program [1.5 min]
	$(MAKE) release tests/web/node_modules/.package-lock.json
	TABRIX_WEB_DIST=$(WEB_DIST) TABRIX_NATIVE=build-release/tabrix \
	  TABRIX_WEB_ARTIFACTS=build-web/artifacts \
	  node --test --test-concurrency=1 tests/web/

bench-web: web ## the page's first table against the native program's, in turns [10 s]
	$(MAKE) release tests/web/node_modules/.package-lock.json
	TABRIX_WEB_DIST=$(WEB_DIST) TABRIX_NATIVE=build-release/tabrix node bench/web.mjs

# The web host's sources, with Emscripten's headers: the web preset's
# compile commands, configured only.
check-tidy-web: deps-web ## clang-tidy over the web host's sources [5 s]
	$(MAKE) deps-health
	tools/check-tidy-web.sh

clean: clean-web
clean-web:
	rm -rf build-web
