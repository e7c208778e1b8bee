# tabrix in the browser:
#   make web          the static site in build-web/dist (the page, the
#                     program as WebAssembly, the terminal's script, its fit
#                     to the page's width, and its style; the manual as
#                     HTML, and the lookup routines of examples/)
#   make serve-web    serves it on 127.0.0.1, port 8080 or PORT=
#   make test-web     the page in headless Chromium against the native program

WEB_BUILD ?= build-web
WEB_DIST := $(WEB_BUILD)/dist
WEB_WASM := $(WEB_BUILD)/wasm
WEB_NATIVE := $(WEB_BUILD)/native
# Emscripten's JavaScript tools find their modules (acorn) there on Debian.
WEB_ENV := NODE_PATH=/usr/share/nodejs$${NODE_PATH:+:$$NODE_PATH}
XTERM := web/node_modules/@xterm/xterm
XTERM_FIT := web/node_modules/@xterm/addon-fit
WEB_PAGE := web/index.html web/words.js web/page.js web/page.css web/manual.css web/favicon.svg
WEB_EXAMPLES := examples/pic16-short.asm examples/pic16-long.asm examples/pic18.asm

.PHONY: web web-deps web-native serve-web test-web bench-web clean-web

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
	tools/manual-html.sh $(WEB_WASM)/man/web/tabrix.1 > $(WEB_DIST)/manual.html
	cp $(WEB_WASM)/tabrix.js $(WEB_WASM)/tabrix.wasm $(WEB_DIST)/
	cp $(XTERM)/lib/xterm.js $(XTERM)/css/xterm.css $(WEB_DIST)/
	cp $(XTERM)/LICENSE $(WEB_DIST)/xterm.LICENSE.txt
	cp $(XTERM_FIT)/lib/addon-fit.js $(WEB_DIST)/
	cp $(XTERM_FIT)/LICENSE $(WEB_DIST)/addon-fit.LICENSE.txt
	@echo "built $(WEB_DIST)"

serve-web: web
	node web/serve.mjs $(WEB_DIST)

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

clean: clean-web
clean-web:
	rm -rf $(WEB_BUILD)
