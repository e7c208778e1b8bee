// Fuzzing of the page's two input paths that take outside bytes, each by a
// seeded random loop checked against a model written here:
//
//   node tests/web/fuzz.mjs read-table SECONDS [SEED]   the page's readTable
//   node tests/web/fuzz.mjs serve SECONDS [SEED]        serve.mjs's requests
//
// PLANT=1 runs the same loop against a copy with a known fault put in, and
// succeeds only when the loop finds it: the loop is shown to catch what it
// looks for. A mismatch prints the seed, the case and both answers, and
// ends with 1.
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { connect } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { runInNewContext } from 'node:vm';
import { brotliCompressSync, brotliDecompressSync, gunzipSync, gzipSync } from 'node:zlib';

const [target, secondsText, seedText] = process.argv.slice(2);
const seconds = Number(secondsText ?? 20);
const planted = process.env.PLANT === '1';
let seed = Number(seedText ?? Date.now() % 2 ** 31) >>> 0;
const web = new URL('../../web/', import.meta.url).pathname;

// xorshift32: the same seed, the same cases.
let state = seed || 1;
function next() {
  state ^= state << 13;
  state >>>= 0;
  state ^= state >>> 17;
  state ^= state << 5;
  state >>>= 0;
  return state;
}
const below = (n) => next() % n;
const pick = (list) => list[below(list.length)];

// ---- readTable

// A table's text as the program writes it, then bent: rows and headers
// mixed, hex digits of either case, line ends of every kind, bytes of any
// value, lines cut short.
function tableCase() {
  const parts = [];
  const count = below(40);
  for (let i = 0; i < count; i++) {
    const hex = '0123456789ABCDEFabcdefG'.split('');
    const row = `    Retlw 0x${pick(hex)}${pick(hex)}`;
    const end = pick(['\r\n', '\r\n', '\r\n', '\n', '\r', '']);
    switch (below(9)) {
      case 0:
        parts.push(`; ** Tabla de cosenos desde 0 hasta PI ***${end}`);
        break;
      case 1:
        parts.push(`${row}  ; *** Mitad de la tabla   ;   Paso=${i}${end}`);
        break;
      case 2:
        parts.push(row.slice(0, below(row.length + 1)) + end);
        break;
      case 3:
        parts.push(' ' + row + end);
        break;
      case 4:
        parts.push(String.fromCharCode(...Array.from({ length: below(6) }, () => below(256))));
        break;
      case 5:
        parts.push(`${row}  ; *** Mitad${end}`);
        break;
      default:
        parts.push(`${row}  ;   Paso=${i}${end}`);
    }
  }
  return { bytes: Buffer.from(parts.join(''), 'latin1'), previewLines: 1 + below(12) };
}

// What the reading must give, line by line: a row is a line (from the
// text's start or after an LF) that begins "    Retlw 0x" and two
// upper-case hex digits; the middle row the last such line that goes on
// "  ; *** Mitad"; the lines are the LFs and a last line without one; the
// preview ends after the LF that ends its last line.
function readModel(bytes, previewLines) {
  const text = bytes.toString('latin1');
  const lines = text.split('\n');
  const values = [];
  let middle = -1;
  for (const line of lines) {
    const match = /^    Retlw 0x([0-9A-F]{2})/.exec(line);
    if (match === null) continue;
    if (line.startsWith('  ; *** Mitad', 14)) middle = values.length;
    values.push(parseInt(match[1], 16));
  }
  const count = lines.length - 1 + (lines[lines.length - 1] === '' ? 0 : 1);
  let previewEnd = bytes.length;
  if (count >= previewLines) {
    let seen = 0;
    for (let i = 0; i < bytes.length; i++) {
      if (bytes[i] === 0x0a && ++seen === previewLines) {
        previewEnd = i + 1;
        break;
      }
    }
  }
  return { values, middle, lines: count, previewEnd };
}

function loadReadTable() {
  let source = readFileSync(join(web, 'page.js'), 'utf8');
  if (planted) {
    // The first middle row taken for the middle, not the last.
    const fault = source.replace('if (row.length > kRowLength) middle = i;', 'if (row.length > kRowLength && middle < 0) middle = i;');
    assert.notEqual(fault, source, 'the fault is planted');
    source = fault;
  }
  const context = { TextDecoder, globalThis: undefined };
  context.globalThis = context;
  runInNewContext(source, context);
  return context.tabrixReadTable;
}

async function fuzzReadTable(until) {
  const readTable = loadReadTable();
  let cases = 0;
  while (Date.now() < until) {
    const caseSeed = state;
    const { bytes, previewLines } = tableCase();
    const got = readTable(new Uint8Array(bytes), previewLines);
    const want = readModel(bytes, previewLines);
    const seen = { values: [...got.values], middle: got.middle, lines: got.lines, previewEnd: got.previewEnd };
    try {
      assert.deepEqual(seen, want);
      assert.equal(got.text.length, bytes.length);
    } catch (error) {
      return { cases, failure: { state: caseSeed, input: JSON.stringify(bytes.toString('latin1')), previewLines, error: error.message } };
    }
    cases += 1;
  }
  return { cases };
}

// ---- serve.mjs

// The folder served: files, a compressed copy, a translation, a link out.
function makeFolder() {
  const root = mkdtempSync(join(tmpdir(), 'tabrix-fuzz-serve-'));
  const folder = join(root, 'site');
  mkdirSync(join(folder, 'sub'), { recursive: true });
  writeFileSync(join(root, 'secret.txt'), 'SECRET\n');
  const files = {
    'index.html': '<!doctype html><title>en</title>\n',
    'index.es.html': '<!doctype html><title>es</title>\n',
    'page.js': 'page();\n'.repeat(20),
    'sub/a.txt': 'inside\n',
  };
  for (const [name, text] of Object.entries(files)) writeFileSync(join(folder, name), text);
  writeFileSync(join(folder, 'page.js.br'), brotliCompressSync(files['page.js']));
  writeFileSync(join(folder, 'page.js.gz'), gzipSync(files['page.js']));
  symlinkSync(join(root, 'secret.txt'), join(folder, 'out.txt'));
  return { root, folder, files };
}

// A request the model knows the answer to: {text, answer: [status, body
// or null, encoding], closes}; or a bad one, which the server refuses.
function requestCase(files) {
  if (below(8) === 0) {
    return { text: pick(['GARBAGE\r\n\r\n', 'GET / HTTP/9.9\r\n\r\n', 'GET / HTTP/1.1\r\nHost: a\r\nBad Header\r\n\r\n', 'G\x00T / HTTP/1.1\r\n\r\n']), bad: true };
  }
  const method = pick(['GET', 'GET', 'GET', 'HEAD', 'POST', 'DELETE', 'OPTIONS']);
  const name = pick(['', 'index.html', 'page.js', 'sub/a.txt', 'out.txt', 'missing', 'sub/../sub/a.txt', '../secret.txt', 'sub/', 'sub', '%2e%2e/secret.txt', 'sub%2Fa.txt', '%E0%A4%A', 'p%61ge.js']);
  const headers = [`Host: 127.0.0.1`];
  const encoding = pick([null, 'gzip', 'br', 'gzip, br', 'br;q=0, gzip', 'identity', '*']);
  if (encoding !== null) headers.push(`Accept-Encoding: ${encoding}`);
  const language = pick([null, 'es', 'en-US,es;q=0.5', 'fr, es;q=0.1', 'es;q=0']);
  if (language !== null) headers.push(`Accept-Language: ${language}`);
  const closes = below(4) === 0;
  if (closes) headers.push('Connection: close');
  const text = `${method} /${name} HTTP/1.1\r\n${headers.join('\r\n')}\r\n\r\n`;
  let path = name;
  let status = 200;
  try {
    path = decodeURIComponent(new URL('/' + name, 'http://x').pathname).slice(1);
  } catch {
    status = 400;
  }
  if (method !== 'GET' && method !== 'HEAD') status = 405;
  let body = null;
  let coding = '';
  if (status === 200) {
    if (path === '' || path.endsWith('/')) path += 'index.html';
    if (path === 'index.html' && language !== null) {
      const first = language.split(',').map((l) => l.trim().split(';')).filter((l) => !/q=0$/.test(l[1] ?? ''))[0];
      if (first !== undefined && first[0].startsWith('es')) path = 'index.es.html';
      if (first !== undefined && first[0] === 'fr') path = 'index.es.html';
    }
    if (!(path in files)) status = 404;
    else body = files[path];
    if (status === 200 && path === 'page.js' && encoding !== null) {
      const takes = (c) => encoding.split(',').some((e) => (e.trim().split(';')[0] === c || e.trim() === '*') && !/q=0$/.test(e));
      if (takes('br')) coding = 'br';
      else if (takes('gzip')) coding = 'gzip';
    }
  }
  if (method === 'HEAD' && body !== null) body = '';
  return { text, answer: [status, status === 200 ? body : null, coding], closes, bad: false };
}

// The answers on one connection, taken apart (an answer to HEAD has no
// body, whatever its length says).
function answersOf(bytes, requests) {
  const answers = [];
  let at = 0;
  while (at < bytes.length) {
    const end = bytes.indexOf('\r\n\r\n', at);
    if (end < 0) return { answers, rest: bytes.subarray(at) };
    const head = bytes.subarray(at, end).toString('latin1').split('\r\n');
    const headers = {};
    for (const line of head.slice(1)) headers[line.slice(0, line.indexOf(':')).toLowerCase()] = line.slice(line.indexOf(':') + 1).trim();
    const isHead = requests[answers.length]?.text.startsWith('HEAD ') ?? false;
    const length = isHead ? 0 : Number(headers['content-length'] ?? 0);
    answers.push({ status: Number(head[0].split(' ')[1]), headers, body: bytes.subarray(end + 4, end + 4 + length) });
    at = end + 4 + length;
  }
  return { answers, rest: Buffer.alloc(0) };
}

function exchange(port, text) {
  return new Promise((done) => {
    const socket = connect(port, '127.0.0.1');
    const got = [];
    const timer = setTimeout(() => socket.destroy(), 3000);
    socket.on('data', (chunk) => got.push(chunk));
    socket.once('close', () => {
      clearTimeout(timer);
      done(Buffer.concat(got));
    });
    socket.once('error', () => {});
    socket.end(text);
  });
}

async function fuzzServe(until) {
  let source = join(web, 'serve.mjs');
  const { root, folder, files } = makeFolder();
  if (planted) {
    // The refusal of a bad request breaks into the answers before it.
    const text = readFileSync(source, 'utf8');
    const fault = text.replace("    if (error.code === 'ECONNRESET' || !socket.writable) {", "    if (error.code === 'ECONNRESET' || !socket.writable || (answering.get(socket) ?? 0) > 0) {");
    // ('answering' is the count of the answers under way on the socket.)
    assert.notEqual(fault, text, 'the fault is planted');
    source = join(root, 'serve.mjs');
    writeFileSync(source, fault);
  }
  const { startServer } = await import(pathToFileURL(source).href);
  const { server, url } = await startServer(folder, 0);
  const port = Number(new URL(url).port);
  let cases = 0;
  try {
    while (Date.now() < until) {
      const caseSeed = state;
      // One to four requests on one connection, sent at once.
      const requests = [];
      for (let n = 1 + below(4); n > 0; n--) {
        const r = requestCase(files);
        requests.push(r);
        if (r.bad || r.closes) break;
      }
      const got = answersOf(await exchange(port, requests.map((r) => r.text).join('')), requests);
      try {
        assert.equal(got.answers.length, requests.length, 'one answer a request');
        requests.forEach((r, i) => {
          const a = got.answers[i];
          assert.match(a.headers['content-security-policy'] ?? '', /^default-src 'none'/, `answer ${i}: the policy`);
          assert.equal(a.headers['x-content-type-options'], 'nosniff');
          if (r.bad) {
            assert.equal(a.status, 400, `answer ${i}: refused`);
            assert.equal(i, requests.length - 1);
            return;
          }
          const [status, body, coding] = r.answer;
          assert.equal(a.status, status, `answer ${i}: ${r.text.split('\r\n')[0]}`);
          if (status !== 200) return;
          assert.equal(a.headers['content-encoding'] ?? '', coding, `answer ${i}: its coding`);
          if (body === '') return;
          const plain = coding === '' ? a.body : decode(coding, a.body);
          assert.equal(plain.toString('latin1'), body, `answer ${i}: its body`);
        });
        assert.equal(got.rest.length, 0, 'nothing after the answers');
      } catch (error) {
        return { cases, failure: { state: caseSeed, input: JSON.stringify(requests.map((r) => r.text).join('')), error: error.message } };
      }
      cases += 1;
    }
  } finally {
    server.closeAllConnections();
    await new Promise((done) => server.close(done));
    rmSync(root, { recursive: true, force: true });
  }
  return { cases };
}

function decode(coding, bytes) {
  return coding === 'br' ? brotliDecompressSync(bytes) : gunzipSync(bytes);
}

const targets = { 'read-table': fuzzReadTable, serve: fuzzServe };
if (!(target in targets)) {
  console.error(`fuzz: give one of ${Object.keys(targets).join(', ')}, then the seconds and a seed`);
  process.exit(2);
}
const result = await targets[target](Date.now() + seconds * 1000);
const what = `${target}${planted ? ' (fault planted)' : ''}, seed ${seed}`;
if (result.failure !== undefined) {
  console.log(`fuzz ${what}: mismatch after ${result.cases} cases`);
  console.log(JSON.stringify(result.failure, null, 1));
  process.exit(planted ? 0 : 1);
}
console.log(`fuzz ${what}: ${result.cases} cases, each as the model says`);
process.exit(planted ? 1 : 0);
