# tabrix in the browser:
#   make web          the static site in build-web/dist (the page, the
#                     program as WebAssembly, the terminal's script, its fit
#                     to the page's width, and its style; the manual as
#                     HTML, and the lookup routines of examples/; the page
#                     in each of its languages, and every text file and the
#                     program compressed beside themselves)
#   make serve-web    serves it on 127.0.0.1, port 8080; PORT= for another
#                     port, HOST= for another address (HOST=0.0.0.0: every
#                     network the machine is on)
#   make bench-web-load  the page's first load on a slow phone's network
#   make bench-web-lighthouse  Lighthouse's mobile audit of the page
#   make fuzz-web     the server's request handling and the page's reading
#                     of a table, each against its model, FUZZ_SECONDS each
#   make test-web     the page in headless Chromium against the native program

WEB_BUILD ?= build-web
WEB_DIST := $(WEB_BUILD)/dist
WEB_WASM := $(WEB_BUILD)/wasm
WEB_NATIVE := $(WEB_BUILD)/native
# Emscripten's JavaScript tools find their modules (acorn) there on Debian.
WEB_ENV := NODE_PATH=/usr/share/nodejs$${NODE_PATH:+:$$NODE_PATH}
XTERM := web/node_modules/@xterm/xterm
XTERM_FIT := web/node_modules/@xterm/addon-fit
WEB_PAGE := web/words.js web/page.js web/page.css web/manual.css web/favicon.svg
# The lookup routines the page's "Use it" shows: its table of families
# names the files it reads of these.
WEB_EXAMPLES := $(wildcard examples/*.asm)

.PHONY: web web-deps web-native serve-web test-web bench-web bench-web-load bench-web-lighthouse fuzz-web clean-web

web-deps:
	tools/install-deps.sh web

web/node_modules/.package-lock.json: web/package.json web/package-lock.json
	cd web && npm ci --no-audit --no-fund
	touch $@

tests/web/node_modules/.package-lock.json: tests/web/package.json tests/web/package-lock.json
	cd tests/web && npm ci --no-audit --no-fund
	touch $@

$(WEB_WASM)/CMakeCache.txt:
	$(WEB_ENV) emcmake cmake -S . -B $(WEB_WASM) -DCMAKE_BUILD_TYPE=Release -DTABRIX_BUILD_TESTS=OFF

# The tools first, then npm and the configure: not side by side under -j.
web: web-deps
	$(MAKE) web/node_modules/.package-lock.json $(WEB_WASM)/CMakeCache.txt
	$(WEB_ENV) cmake --build $(WEB_WASM) -j $(JOBS) --target tabrix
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

serve-web: web
	HOST='$(HOST)' node web/serve.mjs $(WEB_DIST)

# The native program, for the tables the page's must equal.
$(WEB_NATIVE)/CMakeCache.txt:
	cmake -S . -B $(WEB_NATIVE) -DCMAKE_BUILD_TYPE=Release -DTABRIX_BUILD_TESTS=OFF

web-native: $(WEB_NATIVE)/CMakeCache.txt
	cmake --build $(WEB_NATIVE) -j $(JOBS) --target tabrix

test-web: web
	$(MAKE) web-native tests/web/node_modules/.package-lock.json
	TABRIX_WEB_DIST=$(WEB_DIST) TABRIX_NATIVE=$(WEB_NATIVE)/tabrix \
	  TABRIX_WEB_ARTIFACTS=$(WEB_BUILD)/artifacts \
	  node --test --test-concurrency=1 tests/web/

bench-web: web
	$(MAKE) web-native tests/web/node_modules/.package-lock.json
	TABRIX_WEB_DIST=$(WEB_DIST) TABRIX_NATIVE=$(WEB_NATIVE)/tabrix node bench/web.mjs

# The first load on a slow network and processor (bench/web-load.mjs).
bench-web-load: web
	$(MAKE) tests/web/node_modules/.package-lock.json
	TABRIX_WEB_DIST=$(WEB_DIST) node bench/web-load.mjs

# Lighthouse's audit of the page. Lighthouse 12.2.3: the newer ones want a
# newer Node than Debian's. Installed in the build folder, for this only.
WEB_LIGHTHOUSE := $(WEB_BUILD)/lighthouse
$(WEB_LIGHTHOUSE)/node_modules/.bin/lighthouse:
	mkdir -p $(WEB_LIGHTHOUSE)
	cd $(WEB_LIGHTHOUSE) && echo '{"private": true}' > package.json && npm i -E lighthouse@12.2.3 --no-audit --no-fund

bench-web-lighthouse: web
	$(MAKE) tests/web/node_modules/.package-lock.json $(WEB_LIGHTHOUSE)/node_modules/.bin/lighthouse
	TABRIX_WEB_DIST=$(WEB_DIST) node bench/web-lighthouse.mjs $(WEB_LIGHTHOUSE)/node_modules/.bin/lighthouse

# Each fuzzer for FUZZ_SECONDS, then each against a copy with a fault
# planted, which it must find (it stops at the first mismatch).
FUZZ_SECONDS ?= 20
fuzz-web:
	node tests/web/fuzz.mjs read-table $(FUZZ_SECONDS)
	node tests/web/fuzz.mjs serve $(FUZZ_SECONDS)
	PLANT=1 node tests/web/fuzz.mjs read-table $(FUZZ_SECONDS)
	PLANT=1 node tests/web/fuzz.mjs serve $(FUZZ_SECONDS)

clean: clean-web
clean-web:
	rm -rf $(WEB_BUILD)
