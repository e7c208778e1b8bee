// The page's side of the web host: the keys typed into the page's terminal,
// the waits the program is suspended in, the output, and the end.
//
// The page creates one instance of the program per run and hands it:
//   terminal      an xterm.js Terminal, the program's screen; its size is
//                 the program's, and a change of it reaches the program as a
//                 terminal's resize does
//   keyboard      optional: where the keys come from, an object with
//                 onData(listener) → {dispose()}, as the terminal has; the
//                 page's keeps the keys typed before the program listens
//   environment   the program's environment variables, by name
//   onCapabilities({unit})  optional: what the host told the program it has
//   onVariable({name, value})  optional: the program read a variable (value
//                 null: there is none)
//   onEnd(end)    called once, after the terminal has shown everything, with
//                 {status, failure, table, file, unit}: status the exit
//                 status, or null when the program failed (failure says how:
//                 a trap, an abort); table {name, kind, closed} or null, kind
//                 'file', 'discarded' (/dev/null) or 'terminal' (/dev/tty);
//                 file {name, bytes} for a file the program closed, or null;
//                 output the bytes the program wrote to its standard output
//                 (the table of an empty name), or null when it wrote none
// Keys typed before the program reads them are kept for it, in order, each
// taken in constant time however many wait.

var LibraryTabrixWeb = {
  $TabrixWeb__deps: ['$ENV', '$FS'],
  $TabrixWeb__postset: 'TabrixWeb.start();',
  $TabrixWeb: {
    // The keys typed and not yet read: chunks of bytes as they came, the
    // first unread chunk, and how much of it was read.
    chunks: [],
    head: 0,
    offset: 0,
    waiting: 0,           // the bytes in the chunks not yet read
    interrupt: false,     // the interrupt key came and the program has not seen it
    interruptTaken: false,
    resized: false,       // the terminal changed its size since the program asked
    wake: null,           // ends the pending wait, if one is pending
    lastYield: 0,         // when the page last had its turn
    table: null,          // {name, kind, closed}: the table the program created
    unit: false,
    ended: false,
    listeners: [],
    encoder: null,
    output: [],           // what the standard output took, chunk by chunk
    // The most bytes that go on in their own event (see the wait for keys):
    // a key, a key's sequence, a word of an input method. A paste goes on in
    // a task of its own, as its event has done its text's work already.
    keyBytes: 64,

    start: function() {
      TabrixWeb.encoder = new TextEncoder();
      TabrixWeb.lastYield = performance.now();
      addOnPreRun(function() {
        var environment = Module['environment'] || {};
        for (var name in environment) ENV[name] = String(environment[name]);
        var keyboard = Module['keyboard'] || Module['terminal'];
        TabrixWeb.listeners.push(keyboard.onData(TabrixWeb.onData));
        // A new size ends a wait for keys, as a terminal's resize does.
        TabrixWeb.listeners.push(Module['terminal'].onResize(function() {
          TabrixWeb.resized = true;
          if (TabrixWeb.wake !== null) TabrixWeb.wake();
        }));
      });
      addOnInit(function() {
        // The standard error is the terminal too, as on a terminal.
        FS.unlink('/dev/stderr');
        FS.symlink('/dev/tty', '/dev/stderr');
      });
    },

    onData: function(text) {
      var T = TabrixWeb;
      if (T.ended) return;
      var bytes = T.encoder.encode(text);
      // Ctrl-C is the interrupt key once the program has taken it over.
      if (T.interruptTaken && bytes.indexOf(3) >= 0) {
        T.interrupt = true;
        bytes = bytes.filter(function(b) { return b !== 3; });
      }
      if (bytes.length > 0) {
        T.chunks.push(bytes);
        T.waiting += bytes.length;
      }
      if (T.wake !== null) T.wake(bytes.length <= T.keyBytes);
    },

    // What ends a wait for keys: kReadInterrupted (page.hpp) for the
    // interrupt key, else the count.
    take: function(data, capacity) {
      var T = TabrixWeb;
      if (T.interrupt) {
        T.interrupt = false;
        return {{{ kReadInterrupted }}};
      }
      var n = 0;
      while (n < capacity && T.head < T.chunks.length) {
        var chunk = T.chunks[T.head];
        var k = Math.min(capacity - n, chunk.length - T.offset);
        HEAPU8.set(chunk.subarray(T.offset, T.offset + k), data + n);
        n += k;
        T.offset += k;
        if (T.offset === chunk.length) {
          T.head++;
          T.offset = 0;
        }
      }
      T.waiting -= n;
      // The chunks read go, now and then, at a cost shared by the many
      // reads before.
      if (T.head > 64 && T.head * 2 > T.chunks.length) {
        T.chunks = T.chunks.slice(T.head);
        T.head = 0;
      }
      return n;
    },

    discard: function() {
      var T = TabrixWeb;
      T.chunks = [];
      T.head = 0;
      T.offset = 0;
      T.waiting = 0;
    },

    // Resumes the program; what goes wrong in it ends the run as a failure.
    resume: function(wakeUp, value) {
      TabrixWeb.lastYield = performance.now();
      try {
        wakeUp(value);
      } catch (error) {
        TabrixWeb.finish(null, String(error && error.message ? error.message : error));
      }
    },

    // The end: the status, or null and how the program failed.
    finish: function(status, failure) {
      var T = TabrixWeb;
      if (T.ended) return;
      T.ended = true;
      T.wake = null;
      T.listeners.forEach(function(listener) { listener.dispose(); });
      T.listeners = [];
      var file = null;
      if (T.table !== null && T.table.kind === 'file' && T.table.closed) {
        try {
          file = {name: T.table.name, bytes: FS.readFile(T.table.name)};
        } catch (e) {
          file = null;
        }
      }
      var output = null;
      if (T.output.length > 0) {
        var size = T.output.reduce(function(n, chunk) { return n + chunk.length; }, 0);
        output = new Uint8Array(size);
        var at = 0;
        T.output.forEach(function(chunk) {
          output.set(chunk, at);
          at += chunk.length;
        });
        T.output = [];
      }
      var end = {status: status, failure: failure, table: T.table, file: file, output: output,
                 unit: T.unit};
      Module['terminal'].write('', function() {
        Module['onEnd'](end);
      });
    },
  },

  tabrix_web_read_keys__deps: ['$TabrixWeb'],
  tabrix_web_read_keys: function(data, capacity, timeoutMs) {
    return Asyncify.handleSleep(function(wakeUp) {
      var T = TabrixWeb;
      if (T.interrupt || T.waiting > 0) {
        // Keys wait: taken at once, but the page draws and answers its
        // events at least every 40 ms meanwhile: it has its turn after 25 ms
        // of them, and a frame may wait some more.
        if (performance.now() - T.lastYield < 25) {
          wakeUp(T.take(data, capacity));
        } else {
          setTimeout(function() {
            T.resume(wakeUp, T.take(data, capacity));
          }, 0);
        }
        return;
      }
      var timer = null;
      // A key goes on in the page's key event itself: a task of its own
      // would wait behind the frame the browser draws first after a key,
      // some 10 to 20 ms. The event is held no longer than any of the
      // program's stretches between its pauses (tabrix_web_pause). A paste
      // and a new size go on in a task of their own, after the frame.
      T.wake = function(keys) {
        if (timer !== null) clearTimeout(timer);
        T.wake = null;
        var go = function() {
          // Nothing to take: the terminal's new size woke the wait.
          var n = T.take(data, capacity);
          T.resume(wakeUp, n !== 0 ? n : {{{ kReadResized }}});
        };
        if (keys) {
          go();
        } else {
          setTimeout(go, 0);
        }
      };
      if (timeoutMs >= 0) {
        timer = setTimeout(function() {
          T.wake = null;
          T.resume(wakeUp, 0);
        }, timeoutMs);
      }
    });
  },

  tabrix_web_pause__deps: ['$TabrixWeb'],
  tabrix_web_pause: function() {
    return Asyncify.handleSleep(function(wakeUp) {
      setTimeout(function() {
        var T = TabrixWeb;
        var interrupted = T.interrupt;
        T.interrupt = false;
        T.resume(wakeUp, interrupted ? 1 : 0);
      }, 0);
    });
  },

  tabrix_web_write: function(data, count) {
    // The terminal parses later: it gets a copy.
    Module['terminal'].write(HEAPU8.slice(data, data + count));
  },

  tabrix_web_output__deps: ['$TabrixWeb'],
  tabrix_web_output: function(data, count) {
    TabrixWeb.output.push(HEAPU8.slice(data, data + count));
  },

  tabrix_web_discard_keys__deps: ['$TabrixWeb'],
  tabrix_web_discard_keys: function() {
    TabrixWeb.discard();
  },

  tabrix_web_columns: function() {
    return Module['terminal'].cols;
  },

  tabrix_web_rows: function() {
    return Module['terminal'].rows;
  },

  tabrix_web_take_resize__deps: ['$TabrixWeb'],
  tabrix_web_take_resize: function() {
    var resized = TabrixWeb.resized;
    TabrixWeb.resized = false;
    return resized ? 1 : 0;
  },

  tabrix_web_take_interrupt_key__deps: ['$TabrixWeb'],
  tabrix_web_take_interrupt_key: function(taken) {
    TabrixWeb.interruptTaken = taken !== 0;
    if (!TabrixWeb.interruptTaken) TabrixWeb.interrupt = false;
  },

  tabrix_web_created__deps: ['$TabrixWeb'],
  tabrix_web_created: function(name, kind) {
    TabrixWeb.table = {
      name: UTF8ToString(name),
      kind: ['file', 'discarded', 'terminal'][kind],
      closed: false,
    };
  },

  tabrix_web_closed__deps: ['$TabrixWeb'],
  tabrix_web_closed: function() {
    if (TabrixWeb.table !== null) TabrixWeb.table.closed = true;
  },

  tabrix_web_capabilities__deps: ['$TabrixWeb'],
  tabrix_web_capabilities: function(unit) {
    TabrixWeb.unit = unit !== 0;
    if (Module['onCapabilities']) Module['onCapabilities']({unit: TabrixWeb.unit});
  },

  tabrix_web_variable: function(name, value) {
    if (Module['onVariable']) {
      Module['onVariable']({name: UTF8ToString(name), value: value ? UTF8ToString(value) : null});
    }
  },

  tabrix_web_end__deps: ['$TabrixWeb'],
  tabrix_web_end: function(status) {
    // A wait that never ends: the program stops here for good, and the
    // instance goes once the page lets go of it.
    return Asyncify.handleSleep(function() {
      TabrixWeb.finish(status, null);
    });
  },
};

mergeInto(LibraryManager.library, LibraryTabrixWeb);
