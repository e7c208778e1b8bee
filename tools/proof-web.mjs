// Runs the page's program (the WebAssembly build) once per step count under
// Node, for tools/proof.py, playing the page's part: a terminal of 80 by 25
// that shows what the program writes and answers where its cursor is, the
// answers typed as keys once each question is on the screen, and the file
// taken from the program's in-memory file system when it ends.
//
//   node tools/proof-web.mjs DIST JOBS [KEEP] < counts
//
// DIST holds tabrix.js and tabrix.wasm. The counts come on the standard
// input, one a line; for each run one line goes to the standard output, in
// the order the runs end:
//
//   N STATUS SIZE SHA-256 ["error line"]
//
// STATUS is the exit status (or "failed", when the program trapped), SIZE
// and SHA-256 those of the table file ("-" when there is none), and the
// error line, when the screen shows one, the line "Runtime error ...".
// With KEEP, each table file is also written there as N.INC.
import { createHash } from 'node:crypto';
import { readFileSync, writeFileSync } from 'node:fs';
import { availableParallelism } from 'node:os';
import { join } from 'node:path';
import { runInThisContext } from 'node:vm';
import { Worker, isMainThread, parentPort, workerData } from 'node:worker_threads';

const kName = 'T.INC';
const kNamePrompt = '¿Nombre? --> ';
const kStepsPrompt = '¿Pasos? --> ';
const kErrorLine = /Runtime error [0-9]+ at [0-9A-F]{4}:[0-9A-F]{4}\./;

if (isMainThread) {
  const [dist, jobsText, keep] = process.argv.slice(2);
  if (!dist) {
    process.stderr.write('usage: node tools/proof-web.mjs DIST JOBS [KEEP] < counts\n');
    process.exit(2);
  }
  const jobs = Math.max(1, Number(jobsText) || availableParallelism());
  const counts = readFileSync(0, 'utf8')
    .split('\n')
    .filter((line) => line.trim() !== '')
    .map(Number);
  const wasm = await WebAssembly.compile(readFileSync(join(dist, 'tabrix.wasm')));
  const glue = readFileSync(join(dist, 'tabrix.js'), 'utf8');
  let next = 0;
  let failed = false;
  const workers = [];
  for (let i = 0; i < Math.min(jobs, counts.length); i++) {
    const worker = new Worker(new URL(import.meta.url), { workerData: { wasm, glue, keep } });
    workers.push(
      new Promise((done) => {
        worker.on('message', (message) => {
          if (message.record) process.stdout.write(message.record + '\n');
          if (next < counts.length) {
            worker.postMessage(counts[next++]);
          } else {
            worker.postMessage(null);
          }
        });
        worker.on('error', (error) => {
          process.stderr.write('proof-web: ' + (error.stack || error) + '\n');
          failed = true;
          done();
        });
        worker.on('exit', done);
      }),
    );
  }
  await Promise.all(workers);
  process.exit(failed ? 1 : 0);
} else {
  const { wasm, glue, keep } = workerData;
  // The harness reads the file system the program wrote, as the page does
  // for a closed file; a file left open by a run-time error is read too.
  const anchor = 'TabrixWeb.start();';
  if (!glue.includes(anchor)) throw new Error('the page program has no ' + anchor);
  const createTabrix = runInThisContext(
    glue.replace(anchor, anchor + 'Module["proofFiles"]=FS;') + '\ncreateTabrix;',
    { filename: 'tabrix.js' },
  );

  const run = (count) =>
    new Promise((resolve, reject) => {
      const decoder = new TextDecoder();
      let screen = '';
      let typed = 0;
      let keys = null;
      let row = 1;
      let column = 1;
      let escape = '';
      let module = null;
      const type = (text) => setImmediate(() => keys && keys(text));
      // Where the cursor is, for the cursor position report: plain text
      // and line ends move it; other sequences are taken as not moving it.
      const track = (text) => {
        for (const ch of text) {
          if (escape !== '') {
            escape += ch;
            if (escape.length > 1 && /[@-~]/.test(ch) && !(escape.length === 2 && ch === '[')) {
              if (escape === '\x1b[6n') type(`\x1b[${row};${column}R`);
              escape = '';
            }
          } else if (ch === '\x1b') {
            escape = ch;
          } else if (ch === '\r') {
            column = 1;
          } else if (ch === '\n') {
            row = Math.min(row + 1, 25);
          } else if (ch === '\b') {
            column = Math.max(1, column - 1);
          } else if (ch >= ' ') {
            column++;
            if (column > 80) {
              column = 1;
              row = Math.min(row + 1, 25);
            }
          }
        }
      };
      const terminal = {
        cols: 80,
        rows: 25,
        write(data, done) {
          if (data.length > 0) {
            const text = typeof data === 'string' ? data : decoder.decode(data, { stream: true });
            screen += text;
            track(text);
            if (typed === 0 && screen.includes(kNamePrompt)) {
              typed = 1;
              type(kName + '\r');
            } else if (typed === 1 && screen.includes(kStepsPrompt)) {
              typed = 2;
              type(String(count) + '\r');
            }
          }
          if (done) setImmediate(done);
        },
        onData(listener) {
          keys = listener;
          return { dispose: () => (keys = null) };
        },
        onResize() {
          return { dispose() {} };
        },
      };
      createTabrix({
        terminal,
        environment: {},
        instantiateWasm(imports, receive) {
          WebAssembly.instantiate(wasm, imports).then(
            (instance) => receive(instance, wasm),
            reject,
          );
          return {};
        },
        onEnd(end) {
          let bytes = null;
          try {
            bytes = module.proofFiles.readFile(kName);
          } catch {
            bytes = null;
          }
          const status = end.status === null ? 'failed' : String(end.status);
          let record = `${count} ${status}`;
          if (bytes === null) {
            record += ' - -';
          } else {
            record += ` ${bytes.length} ${createHash('sha256').update(bytes).digest('hex')}`;
            if (keep) writeFileSync(join(keep, `${count}.INC`), bytes);
          }
          const error = screen.match(kErrorLine);
          if (error) record += ' ' + JSON.stringify(error[0]);
          resolve(record);
        },
      }).then((m) => (module = m), reject);
    });

  parentPort.on('message', async (count) => {
    if (count === null) {
      process.exit(0);
    }
    parentPort.postMessage({ record: await run(count) });
  });
  parentPort.postMessage({ record: null });
}
