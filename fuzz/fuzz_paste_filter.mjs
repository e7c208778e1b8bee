// The page's keys on their way to the program (src/host/web/web_host.js):
// texts of any length typed and pasted, taken in pieces, each in a task of
// its own, while the program takes keys, throws the keys waiting away, and
// takes the interrupt key over and gives it back. A seeded random loop of
// the project's own, against the filter as a statement of its own: each
// text taken whole at the moment it came (Ctrl-C raises the interrupt and
// is dropped while the key is taken over; a discard throws away every key
// that came before it; giving the key back forgets every Ctrl-C that came
// before it), which the program sees from the moment the page has taken
// the text and all before it. Checked throughout:
//   - each take gives what the statement gives: the interrupt code or the
//     same bytes, in order;
//   - no piece the page encodes is longer than its bound of characters,
//     and a character of two UTF-16 units is never cut;
//   - a text is handed over once the tasks before it have run, in order,
//     one task waiting at a time; a program waiting is woken then;
//   - when the tasks run dry, every text has been handed over.
//
//   node fuzz/fuzz_paste_filter.mjs [seconds] [artifacts folder] [library]
//   node fuzz/fuzz_paste_filter.mjs --seed S --case K [library]   one case again
//
// The library is web_host.js by default; a copy with a fault planted in it
// is tried by naming it. The read codes come from page.hpp, as the build
// hands them to the library.
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import vm from 'node:vm';

const here = new URL('.', import.meta.url).pathname;
const args = process.argv.slice(2);
let seconds = 20;
let artifacts = null;
let library = join(here, '../src/host/web/web_host.js');
let replay = null;
if (args[0] === '--seed') {
  replay = { seed: Number(args[1]), index: Number(args[3]) };
  if (args[4]) library = resolve(args[4]);
} else {
  if (args[0]) seconds = Number(args[0]);
  if (args[1]) artifacts = resolve(args[1]);
  if (args[2]) library = resolve(args[2]);
}

// The read codes, named once in page.hpp.
const codes = {};
const page = readFileSync(join(here, '../src/host/web/page.hpp'), 'utf8');
for (const m of page.matchAll(/^constexpr int (kRead[A-Za-z]+) = (-?[0-9]+);$/gm)) codes[m[1]] = Number(m[2]);
assert.deepEqual(Object.keys(codes).sort(), ['kReadInterrupted', 'kReadResized']);
const source = readFileSync(library, 'utf8').replace(/\{\{\{ (\w+) \}\}\}/g, (_, name) => {
  assert.ok(name in codes, `no value for ${name}`);
  return String(codes[name]);
});
const script = new vm.Script(source, { filename: library });
const context = vm.createContext({
  TextEncoder,
  performance,
  HEAPU8: new Uint8Array(4096),
  LibraryManager: { library: {} },
  mergeInto: (target, object) => Object.assign(target, object),
});

// xorshift32: the cases are the same for the same seed.
function random(seed) {
  let x = seed >>> 0 || 0x9e3779b9;
  const next = () => {
    x ^= x << 13;
    x >>>= 0;
    x ^= x >>> 17;
    x ^= x << 5;
    x >>>= 0;
    return x;
  };
  return { below: (n) => next() % n, chance: (p) => next() / 0x100000000 < p };
}

// The characters texts are made of: the interrupt key, a byte of one, two,
// three and four bytes of UTF-8, each half of a pair alone, Esc and CR.
const kCharacters = ['a', 'b', '\x03', '\x03', 'é', '€', '😀', '\uD83D', '\uDE00', '\x1b', '\r', 'z'];

function makeText(r) {
  const length = r.chance(0.5) ? r.below(6) : r.chance(0.8) ? r.below(80) : r.below(400);
  let text = '';
  for (let i = 0; i < length; i++) text += kCharacters[r.below(kCharacters.length)];
  return text;
}

// The statement: each text taken whole as it came, seen once handed over.
class Statement {
  constructor() {
    this.keys = []; // {byte, text}: the text's number, from 0
    this.raises = new Set(); // texts whose Ctrl-C has not been seen yet
    this.interrupt = false;
    this.taken = false;
    this.texts = 0;
    this.handed = 0;
  }
  type(text) {
    const id = this.texts++;
    let bytes = [...new TextEncoder().encode(text)];
    if (this.taken && bytes.includes(3)) {
      this.raises.add(id);
      bytes = bytes.filter((b) => b !== 3);
    }
    for (const byte of bytes) this.keys.push({ byte, text: id });
  }
  hand(upTo) {
    for (let id = this.handed; id < upTo; id++) {
      if (this.raises.delete(id)) this.interrupt = true;
    }
    this.handed = upTo;
  }
  take(capacity) {
    if (this.interrupt) {
      this.interrupt = false;
      return codes.kReadInterrupted;
    }
    const out = [];
    while (out.length < capacity && this.keys.length > 0 && this.keys[0].text < this.handed) {
      out.push(this.keys.shift().byte);
    }
    return out;
  }
  discard() {
    this.keys = [];
  }
  takeKey(taken) {
    this.taken = taken;
    if (!taken) {
      this.interrupt = false;
      this.raises.clear();
    }
  }
}

function runCase(seed, index) {
  const log = [];
  try {
    return runLoggedCase(seed, index, log);
  } catch (error) {
    error.log = log;
    throw error;
  }
}

function runLoggedCase(seed, index, log) {
  const r = random(seed * 1000003 + index);
  const heap = context.HEAPU8;
  const tasks = [];
  // The script again for each case: a page of its own.
  script.runInContext(context);
  const lib = context.LibraryTabrixWeb;
  const T = lib.$TabrixWeb;
  context.TabrixWeb = T;
  const chars = 2 + r.below(40);
  T.pasteChars = chars;
  const encoder = new TextEncoder();
  T.encoder = {
    encode: (text) => {
      // A pair cut in two would come out as two U+FFFD, which the keys
      // taken then show.
      assert.ok(text.length <= chars, `a piece of ${text.length} characters, the bound ${chars}`);
      return encoder.encode(text);
    },
  };
  T.schedule = () => {
    assert.equal(tasks.length, 0, 'a second task while one waits');
    tasks.push(() => T.step());
  };
  const s = new Statement();
  let waiting = false; // the program waits for keys
  let woken = 0;
  const checkHanded = () => {
    const handed = s.texts - T.pastes.length;
    assert.ok(handed >= s.handed, 'a text handed back');
    const before = s.handed;
    s.hand(handed);
    if (handed > before && waiting) {
      assert.equal(T.wake, null, 'a waiting program not woken by a text handed over');
      waiting = false;
      woken++;
    }
  };
  const actions = 10 + r.below(60);
  for (let a = 0; a < actions; a++) {
    const what = r.below(100);
    if (what < 35) {
      const text = makeText(r);
      log.push(`type ${JSON.stringify(text)}`);
      lib.$TabrixWeb.onData(text);
      s.type(text);
    } else if (what < 60) {
      if (tasks.length > 0) {
        log.push('task');
        tasks.shift()();
      }
    } else if (what < 85) {
      const capacity = 1 + r.below(16);
      log.push(`take ${capacity}`);
      const got = T.take(64, capacity);
      const want = s.take(capacity);
      if (typeof want === 'number') {
        assert.equal(got, want, 'the interrupt code');
      } else {
        assert.deepEqual([...heap.subarray(64, 64 + got)], want, 'the keys taken');
      }
    } else if (what < 90) {
      if (!waiting && !T.interrupt && T.waiting === 0 && T.wake === null) {
        log.push('wait');
        waiting = true;
        T.wake = () => {
          T.wake = null;
        };
      }
    } else if (what < 95) {
      log.push('discard');
      lib.tabrix_web_discard_keys();
      s.discard();
    } else {
      const taken = r.chance(0.7);
      log.push(`interrupt key ${taken ? 'taken' : 'given back'}`);
      lib.tabrix_web_take_interrupt_key(taken ? 1 : 0);
      s.takeKey(taken);
    }
    checkHanded();
  }
  // The tasks run dry: every text handed over, every key there to take.
  for (let n = 0; tasks.length > 0; n++) {
    assert.ok(n < 100000, 'the tasks never end');
    tasks.shift()();
    checkHanded();
  }
  assert.equal(T.pastes.length, 0, 'texts never handed over');
  for (;;) {
    const got = T.take(64, 64);
    const want = s.take(64);
    if (typeof want === 'number') {
      assert.equal(got, want, 'the interrupt code at the end');
      continue;
    }
    assert.deepEqual([...heap.subarray(64, 64 + got)], want, 'the keys left at the end');
    if (got === 0) break;
  }
  return { log, woken };
}

function fail(seed, index, error) {
  console.log(`== a case failed: seed ${seed}, case ${index}: ${error.message}`);
  console.log(`   again: node fuzz/fuzz_paste_filter.mjs --seed ${seed} --case ${index}`);
  if (artifacts !== null) {
    mkdirSync(artifacts, { recursive: true });
    const file = join(artifacts, `crash-seed-${seed}-case-${index}.txt`);
    writeFileSync(file, `${error.stack}\n\n${error.log.join('\n')}\n`);
    console.log(`Test unit written to ${file}`);
  }
  console.log(`stat::number_of_executed_units: ${index + 1}`);
  process.exit(1);
}

if (replay !== null) {
  try {
    const { log } = runCase(replay.seed, replay.index);
    console.log(log.join('\n'));
    console.log('passed');
  } catch (error) {
    console.log((error.log || []).join('\n'));
    console.log(error.stack);
    process.exit(1);
  }
} else {
  const seed = Number(process.env.TABRIX_FUZZ_SEED || Date.now() % 1000000007);
  console.log(`INFO: seed ${seed}, ${seconds} s`);
  const end = Date.now() + seconds * 1000;
  let cases = 0;
  let woken = 0;
  while (Date.now() < end) {
    for (let i = 0; i < 100; i++, cases++) {
      try {
        woken += runCase(seed, cases).woken;
      } catch (error) {
        fail(seed, cases, error);
      }
    }
  }
  console.log(`#${cases} DONE cases: ${cases} woken: ${woken}`);
  console.log(`stat::number_of_executed_units: ${cases}`);
}
