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
// taken in constant time however many wait; a long paste is taken a piece
// at a time, in tasks of its own (pasteChars).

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
    // Texts longer than this (a paste) are taken a piece of this many
    // characters at a time, each piece in a task of its own, so that no
    // event or task holds the page for the whole of a long paste: the
    // texts still being taken, in order, each {text, at, taken, found,
    // pieces, dropped, quiet} (where the next piece begins, whether Ctrl-C
    // was the interrupt key when the text came, whether one was found in
    // it, its bytes so far, whether the keys waiting were thrown away or
    // the interrupt key given back since it came). The program sees a text
    // once all of it and all before it are taken: the same keys and the
    // same Ctrl-C as when the whole text was taken in its own event.
    pasteChars: 262144,
    pastes: [],
    channel: null,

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
      var entry = {text: text, at: 0, taken: T.interruptTaken, found: false, pieces: [],
                   dropped: false, quiet: false};
      if (T.pastes.length === 0 && text.length <= T.pasteChars) {
        T.takePiece(entry);
        T.hand(entry);
        return;
      }
      // Behind a text still being taken, even a key waits its turn.
      T.pastes.push(entry);
      if (T.pastes.length === 1) T.schedule();
    },

    // Takes the entry's next piece: its bytes, less Ctrl-C once the program
    // has taken the key over; a Ctrl-C found is kept in found.
    takePiece: function(entry) {
      var T = TabrixWeb;
      var text = entry.text;
      var end = Math.min(text.length, entry.at + T.pasteChars);
      // A character of two UTF-16 units stays whole (pasteChars is more
      // than 1, so that a piece always takes something).
      var last = end < text.length ? text.charCodeAt(end - 1) : 0;
      if (last >= 0xD800 && last <= 0xDBFF && end - 1 > entry.at) end--;
      var piece = entry.at === 0 && end === text.length ? text : text.slice(entry.at, end);
      entry.at = end;
      if (entry.dropped) {
        // Its keys are gone, its Ctrl-C is not.
        if (entry.taken && piece.indexOf('\x03') >= 0) entry.found = true;
        return;
      }
      var bytes = T.encoder.encode(piece);
      if (!entry.taken) {
        if (bytes.length > 0) entry.pieces.push(bytes);
        return;
      }
      var from = 0;
      for (var i = bytes.indexOf(3); i >= 0; i = bytes.indexOf(3, from)) {
        entry.found = true;
        if (i > from) entry.pieces.push(bytes.subarray(from, i));
        from = i + 1;
      }
      if (from < bytes.length) entry.pieces.push(from === 0 ? bytes : bytes.subarray(from));
    },

    // Gives the program a text wholly taken: its Ctrl-C, its keys, and the
    // end of the wait, as the text's own event would have.
    hand: function(entry) {
      var T = TabrixWeb;
      if (entry.found && !entry.quiet) T.interrupt = true;
      var count = 0;
      entry.pieces.forEach(function(bytes) {
        T.chunks.push(bytes);
        count += bytes.length;
      });
      T.waiting += count;
      if (T.wake !== null) T.wake(count <= T.keyBytes);
    },

    // The next piece of the first text being taken, in a task of its own;
    // the texts wholly taken go to the program in order.
    step: function() {
      var T = TabrixWeb;
      if (T.ended || T.pastes.length === 0) return;
      var entry = T.pastes[0];
      T.takePiece(entry);
      if (entry.at < entry.text.length) {
        T.schedule();
        return;
      }
      T.pastes.shift();
      T.hand(entry);
      while (T.pastes.length > 0 && T.pastes[0].text.length <= T.pasteChars) {
        entry = T.pastes.shift();
        T.takePiece(entry);
        T.hand(entry);
      }
      if (T.pastes.length > 0) T.schedule();
    },

    // A task of its own for the next step: a message on the page's own
    // channel, which the browser runs at once after what waits, where a
    // run of time-outs of 0 is held back to 4 ms each.
    schedule: function() {
      var T = TabrixWeb;
      if (T.channel === null) {
        T.channel = new MessageChannel();
        T.channel.port1.onmessage = T.step;
      }
      T.channel.port2.postMessage(0);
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
      // The keys of the texts still being taken came before too.
      T.pastes.forEach(function(entry) {
        entry.dropped = true;
        entry.pieces = [];
      });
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
    if (!TabrixWeb.interruptTaken) {
      // Given back, the key no longer ends the program: neither the
      // Ctrl-C that came, nor one in a text that came before and is still
      // being taken.
      TabrixWeb.interrupt = false;
      TabrixWeb.pastes.forEach(function(entry) { entry.quiet = true; });
    }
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
