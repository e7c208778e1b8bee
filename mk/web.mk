# tabrix in the browser: the page's program as WebAssembly (the web preset,
# build-web/wasm, Emscripten's toolchain through
# cmake/toolchain-emscripten.cmake), and the static site made from it in
# build-web/dist: the page, the program, the terminal's script, its fit to
# the page's width, and its style; the manual as HTML, and the lookup
# routines of examples/; the page in each of its languages, and every text
# file and the program compressed beside themselves. The page's tests
# compare its tables with the release build's.

WEB_DIST := build-web/dist
WEB_WASM := build-web/wasm
XTERM := web/node_modules/@xterm/xterm
XTERM_FIT := web/node_modules/@xterm/addon-fit
WEB_PAGE := web/words.js web/page.js web/page.css web/manual.css web/favicon.svg
# The lookup routines the page's "Use it" shows: its table of families
# names the files it reads of these.
WEB_EXAMPLES := $(wildcard examples/*.asm)

.PHONY: web deps-web serve-web test-web bench-web bench-web-load bench-web-lighthouse \
  fuzz-web check-tidy-web clean-web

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
	$(WEB_ENV) cmake --build $(WEB_WASM) --target tabrix-manual-web
	tools/manual-html.sh $(WEB_WASM)/man/web/tabrix.1 > $(WEB_DIST)/manual.html.new
	mv $(WEB_DIST)/manual.html.new $(WEB_DIST)/manual.html
	cp $(WEB_WASM)/tabrix.js $(WEB_WASM)/tabrix.wasm $(WEB_DIST)/
	cp $(XTERM)/lib/xterm.js $(XTERM)/css/xterm.css $(WEB_DIST)/
	cp $(XTERM)/LICENSE $(WEB_DIST)/xterm.LICENSE.txt
	cp $(XTERM_FIT)/lib/addon-fit.js $(WEB_DIST)/
	cp $(XTERM_FIT)/LICENSE $(WEB_DIST)/addon-fit.LICENSE.txt
	node web/finish-site.mjs $(WEB_DIST)
	@echo "built $(WEB_DIST)"

# HOST= for another address (HOST=0.0.0.0: every network the machine is on).
serve-web: web ## serves build-web/dist on 127.0.0.1, port 8080 or PORT=, HOST=
	HOST='$(HOST)' node web/serve.mjs $(WEB_DIST)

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

# The first load on a slow network and processor (bench/web-load.mjs).
bench-web-load: web ## the page's first load on a slow phone's network
	$(MAKE) tests/web/node_modules/.package-lock.json
	TABRIX_WEB_DIST=$(WEB_DIST) node bench/web-load.mjs

# Lighthouse's audit of the page. Lighthouse 12.2.3: the newer ones want a
# newer Node than Debian's. Installed in the build folder, for this only.
WEB_LIGHTHOUSE := build-web/lighthouse
$(WEB_LIGHTHOUSE)/node_modules/.bin/lighthouse:
	mkdir -p $(WEB_LIGHTHOUSE)
	cd $(WEB_LIGHTHOUSE) && echo '{"private": true}' > package.json && npm i -E lighthouse@12.2.3 --no-audit --no-fund

bench-web-lighthouse: web ## Lighthouse's mobile audit of the page
	$(MAKE) tests/web/node_modules/.package-lock.json $(WEB_LIGHTHOUSE)/node_modules/.bin/lighthouse
	TABRIX_WEB_DIST=$(WEB_DIST) node bench/web-lighthouse.mjs $(WEB_LIGHTHOUSE)/node_modules/.bin/lighthouse

# Each fuzzer for FUZZ_SECONDS, then each against a copy with a fault
# planted, which it must find (it stops at the first mismatch).
FUZZ_SECONDS ?= 20
fuzz-web: ## the server's requests and the page's reading of a table against their models
	node tests/web/fuzz.mjs read-table $(FUZZ_SECONDS)
	node tests/web/fuzz.mjs serve $(FUZZ_SECONDS)
	PLANT=1 node tests/web/fuzz.mjs read-table $(FUZZ_SECONDS)
	PLANT=1 node tests/web/fuzz.mjs serve $(FUZZ_SECONDS)

clean: clean-web
clean-web:
	rm -rf build-web
