// The page's side of the web host: the keys typed into the page's terminal,
// the waits the program is suspended in, the output, and the end.
//
// The page creates one instance of the program per run and hands it:
//   terminal      an xterm.js Terminal, the program's screen and keyboard
//   environment   the program's environment variables, by name
//   onCapabilities({unit})  optional: what the host told the program it has
//   onVariable({name, value})  optional: the program read a variable (value
//                 null: there is none)
//   onEnd(end)    called once, after the terminal has shown everything, with
//                 {status, file: {name, bytes} | null, unit}
// Keys typed before the program reads them are kept for it, in order.

var LibraryTabrixWeb = {
  $TabrixWeb__deps: ['$ENV', '$FS'],
  $TabrixWeb__postset: 'TabrixWeb.start();',
  $TabrixWeb: {
    keys: [],             // the bytes of keys typed and not yet read
    interrupt: false,     // the interrupt key came and the program has not seen it
    interruptTaken: false,
    wake: null,           // ends the pending wait, if one is pending
    created: null,        // the name of the file the program created
    unit: false,
    ended: false,
    listener: null,
    encoder: null,

    start: function() {
      TabrixWeb.encoder = new TextEncoder();
      addOnPreRun(function() {
        var environment = Module['environment'] || {};
        for (var name in environment) ENV[name] = String(environment[name]);
        TabrixWeb.listener = Module['terminal'].onData(TabrixWeb.onData);
      });
    },

    onData: function(text) {
      var T = TabrixWeb;
      if (T.ended) return;
      var bytes = T.encoder.encode(text);
      for (var i = 0; i < bytes.length; i++) {
        // Ctrl-C is the interrupt key once the program has taken it over.
        if (bytes[i] === 3 && T.interruptTaken) {
          T.interrupt = true;
        } else {
          T.keys.push(bytes[i]);
        }
      }
      if (T.wake !== null) T.wake();
    },

    // What ends a wait for keys: -1 for the interrupt key, else the count.
    take: function(data, capacity) {
      var T = TabrixWeb;
      if (T.interrupt) {
        T.interrupt = false;
        return -1;
      }
      var n = Math.min(capacity, T.keys.length);
      if (n > 0) HEAPU8.set(T.keys.splice(0, n), data);
      return n;
    },
  },

  tabrix_web_read_keys__deps: ['$TabrixWeb'],
  tabrix_web_read_keys: function(data, capacity, timeoutMs) {
    return Asyncify.handleSleep(function(wakeUp) {
      var T = TabrixWeb;
      if (T.interrupt || T.keys.length > 0) {
        wakeUp(T.take(data, capacity));
        return;
      }
      var timer = null;
      // The program goes on in a task of its own, not inside the page's
      // key event.
      T.wake = function() {
        if (timer !== null) clearTimeout(timer);
        T.wake = null;
        setTimeout(function() {
          wakeUp(T.take(data, capacity));
        }, 0);
      };
      if (timeoutMs >= 0) {
        timer = setTimeout(function() {
          T.wake = null;
          wakeUp(0);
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
        wakeUp(interrupted ? 1 : 0);
      }, 0);
    });
  },

  tabrix_web_write: function(data, count) {
    // The terminal parses later: it gets a copy.
    Module['terminal'].write(HEAPU8.slice(data, data + count));
  },

  tabrix_web_discard_keys__deps: ['$TabrixWeb'],
  tabrix_web_discard_keys: function() {
    TabrixWeb.keys.length = 0;
  },

  tabrix_web_columns: function() {
    return Module['terminal'].cols;
  },

  tabrix_web_rows: function() {
    return Module['terminal'].rows;
  },

  tabrix_web_take_interrupt_key__deps: ['$TabrixWeb'],
  tabrix_web_take_interrupt_key: function(taken) {
    TabrixWeb.interruptTaken = taken !== 0;
    if (!TabrixWeb.interruptTaken) TabrixWeb.interrupt = false;
  },

  tabrix_web_created__deps: ['$TabrixWeb'],
  tabrix_web_created: function(name) {
    TabrixWeb.created = UTF8ToString(name);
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

  tabrix_web_end__deps: ['$TabrixWeb', '$FS'],
  tabrix_web_end: function(status) {
    // A wait that never ends: the program stops here for good, and the
    // instance goes once the page lets go of it.
    return Asyncify.handleSleep(function() {
      var T = TabrixWeb;
      if (T.ended) return;
      T.ended = true;
      if (T.listener !== null) T.listener.dispose();
      var file = null;
      if (T.created !== null) {
        try {
          var node = FS.lookupPath(T.created).node;
          if (FS.isFile(node.mode)) file = {name: T.created, bytes: FS.readFile(T.created)};
        } catch (e) {
          file = null;
        }
      }
      var end = {status: status, file: file, unit: T.unit};
      Module['terminal'].write('', function() {
        Module['onEnd'](end);
      });
    });
  },
};

mergeInto(LibraryManager.library, LibraryTabrixWeb);
