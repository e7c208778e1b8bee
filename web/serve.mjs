// A static server for the built page, on 127.0.0.1 unless told otherwise.
//
//   node web/serve.mjs [FOLDER]     FOLDER defaults to build-web/dist
//
// The port is PORT from the environment, 8080 without it; PORT=0 takes a
// free one; any other value than a number 0 to 65535 is refused (status 2),
// the value shown quoted. The address to listen on is HOST, 127.0.0.1
// without it; 0.0.0.0 listens on every network the machine is on, and the
// addresses to open from another device there are printed after the first
// line. HOST must be an IP address or a host name, else it is refused as
// PORT is. The first line printed is the address. It serves
// only regular files whose real path is inside the folder, a link out of it
// included, checked on the file as opened, and sends the length it had
// then. Every answer, an error too (the requests the parser refuses, an
// Expect), carries the page's security policy and nosniff. Any other
// static server can serve the same folder: the page carries its own
// security policy.
//
// A file with a compressed copy beside it (FILE.br, FILE.gz, made by the
// build) is sent as that copy when the request accepts its encoding, with
// Content-Encoding and Vary. An HTML page with a translation beside it
// (index.es.html for index.html) is sent in the first of the request's
// languages that it has, with Vary: Accept-Language.
import { STATUS_CODES, createServer } from 'node:http';
import { constants, promises as fs } from 'node:fs';
import { isIP } from 'node:net';
import { networkInterfaces } from 'node:os';
import { basename, dirname, extname, join, normalize, resolve, sep } from 'node:path';
import { pipeline } from 'node:stream';
import { pathToFileURL } from 'node:url';

const kTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
  '.txt': 'text/plain; charset=utf-8',
};

// The policy of a folder without a page of its own.
const kPolicy =
  "default-src 'none'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self'; " +
  "connect-src 'self'; img-src 'self'; font-src 'self'; base-uri 'none'; form-action 'none'";

// The headers of every answer: the page's own policy (index.html's, with
// the hash of the style the build put in it), also as a header, and
// nosniff.
async function alwaysFor(root) {
  let policy = kPolicy;
  try {
    const page = await fs.readFile(join(root, 'index.html'), 'utf8');
    const meta = /<meta http-equiv="Content-Security-Policy" content="([^"]*)">/.exec(page);
    if (meta !== null) policy = meta[1];
  } catch {
    // No page: the policy above.
  }
  return {
    'Content-Security-Policy': `${policy}; frame-ancestors 'none'`,
    'X-Content-Type-Options': 'nosniff',
  };
}

function inside(root, path) {
  return path === root || path.startsWith(root + sep);
}

function fail(response, always, status, text) {
  const body = text + '\n';
  response
    .writeHead(status, { ...always, 'Content-Type': 'text/plain; charset=utf-8', 'Content-Length': Buffer.byteLength(body) })
    .end(body);
}

// An error answer written straight on the socket, for what never became a
// request (the parser refused it): the same headers as every answer.
function failOnSocket(socket, always, status, text, extra = {}) {
  const body = text + '\n';
  const headers = {
    ...always,
    ...extra,
    'Content-Type': 'text/plain; charset=utf-8',
    'Content-Length': Buffer.byteLength(body),
    Connection: 'close',
  };
  const lines = Object.entries(headers).map(([name, value]) => `${name}: ${value}\r\n`);
  // Closed once written: the rest of what the client sends is not read.
  socket.end(`HTTP/1.1 ${status} ${STATUS_CODES[status]}\r\n${lines.join('')}\r\n${body}`, () =>
    socket.destroy(),
  );
}

// What the parser's refusals are answered with.
const kRefused = {
  HPE_HEADER_OVERFLOW: [431, 'request header fields too large'],
  ERR_HTTP_REQUEST_TIMEOUT: [408, 'request timeout'],
};

// The real path of an opened file: where the system found the file that
// the descriptor holds, whatever the path it was opened by has become
// since. Where the system does not say (no /proc), the path's real path,
// held to the opened file by device and inode.
async function realPathOf(handle, named, opened) {
  try {
    return await fs.readlink(`/proc/self/fd/${handle.fd}`);
  } catch {
    const file = await fs.realpath(named);
    const there = await fs.stat(file);
    if (there.dev !== opened.dev || there.ino !== opened.ino) throw new Error('moved');
    return file;
  }
}

// The reasons an open fails that are the server's, not a missing file.
const kCannotOpen = new Set(['EACCES', 'EPERM', 'EMFILE', 'ENFILE', 'EIO']);

// The file under the asked path, opened, and then checked as opened: a
// regular file whose real path is in the folder. The check is on the
// descriptor, not on the path again, which may lead elsewhere by then (a
// link swapped in). Returns {file, handle, size} or {status, text}.
async function openInside(root, named) {
  if (!inside(root, named)) return { status: 404, text: 'not found' };
  let handle;
  try {
    // Without waiting: a pipe opens at once, to be refused as no file.
    handle = await fs.open(named, constants.O_RDONLY | constants.O_NONBLOCK | constants.O_NOCTTY);
  } catch (error) {
    // A file inside the folder that cannot be opened is the server's
    // fault; anything else is not there.
    if (kCannotOpen.has(error.code)) {
      try {
        const file = await fs.realpath(named);
        if (inside(root, file) && (await fs.stat(file)).isFile()) {
          return { status: 500, text: 'cannot read the file' };
        }
      } catch {
        // not there
      }
    }
    return { status: 404, text: 'not found' };
  }
  try {
    const opened = await handle.stat();
    const file = await realPathOf(handle, named, opened);
    if (opened.isFile() && inside(root, file)) return { file, handle, size: opened.size };
  } catch {
    // gone meanwhile: not there
  }
  await handle.close();
  return { status: 404, text: 'not found' };
}

// Whether a regular file of that path is inside the folder.
async function isFileInside(root, named) {
  const found = await openInside(root, named);
  if (found.handle === undefined) return false;
  await found.handle.close();
  return true;
}

// The kinds of file the build leaves compressed copies of.
const kCompressed = new Set(['.html', '.js', '.css', '.wasm', '.svg', '.txt']);

export async function startServer(folder, port, host = '127.0.0.1') {
  const root = await fs.realpath(resolve(folder));
  const always = await alwaysFor(root);
  // The connections with answers under way, and the refusal of a later
  // request on them, which waits for those answers to end: it is sent
  // after them, and closes the connection.
  const answering = new WeakMap();
  const refusals = new WeakMap();
  // The connection is ended after its last answer (by the server, or
  // because the client ended its side): the refusal goes out in place of
  // that end.
  const refuse = (socket, status, text, extra) => {
    if ((answering.get(socket) ?? 0) === 0) {
      failOnSocket(socket, always, status, text, extra);
      return;
    }
    refusals.set(socket, [status, text, extra]);
    const end = socket.end;
    socket.end = function (...args) {
      socket.end = end;
      const refusal = refusals.get(socket);
      if (refusal === undefined) return end.apply(socket, args);
      refusals.delete(socket);
      failOnSocket(socket, always, ...refusal);
      return socket;
    };
  };
  const answer = (request, response) => {
    const socket = request.socket;
    answering.set(socket, (answering.get(socket) ?? 0) + 1);
    response.once('close', () => {
      const left = answering.get(socket) - 1;
      answering.set(socket, left);
      if (left > 0 || !refusals.has(socket)) return;
      if (socket.destroyed || !socket.writable) socket.destroy();
      else socket.end();
    });
    serveFile(root, always, request, response).catch(() => {
      // What no check foresaw ends this answer, and the server goes on.
      if (!response.headersSent) fail(response, always, 500, 'cannot read the file');
      else response.destroy();
    });
  };
  const server = createServer({ requireHostHeader: false }, answer);
  // A client that ends its side once it has sent its requests still gets
  // every answer; the connection closes after the last.
  server.httpAllowHalfOpen = true;
  // No interim 100 Continue: the answer to a GET follows at once.
  server.on('checkContinue', answer);
  server.on('checkExpectation', (request, response) => {
    response.shouldKeepAlive = false;
    fail(response, always, 417, 'expectation failed');
  });
  server.on('clientError', (error, socket) => {
    // Nothing to answer when the client went away.
    if (error.code === 'ECONNRESET' || !socket.writable) {
      socket.destroy();
      return;
    }
    const [status, text] = kRefused[error.code] || [400, 'bad request'];
    refuse(socket, status, text);
  });
  // A tunnel is not served: refused as any other method is, and closed.
  server.on('connect', (request, socket) => {
    refuse(socket, 405, 'method not allowed', { Allow: 'GET, HEAD' });
  });
  return new Promise((done, failed) => {
    server.once('error', failed);
    server.listen(port, host, () => {
      const address = server.address();
      const shown = (name) => (isIP(name) === 6 ? `[${name}]` : name);
      const wildcard = host === '0.0.0.0' || host === '::';
      const url = `http://${wildcard ? '127.0.0.1' : shown(host)}:${address.port}/`;
      // Where another device on the machine's networks reaches it.
      const others = [];
      if (wildcard) {
        for (const list of Object.values(networkInterfaces())) {
          for (const a of list ?? []) {
            if (!a.internal && (a.family === 'IPv4' || host === '::')) others.push(`http://${shown(a.address)}:${address.port}/`);
          }
        }
      }
      done({ server, url, others });
    });
  });
}

// The request's acceptance of a coding or a language: its q-value, 0 for
// one it does not name (or names with q=0), * standing for any other.
function weights(header) {
  const named = new Map();
  for (const part of String(header ?? '').split(',')) {
    const [name, ...parameters] = part.trim().toLowerCase().split(';');
    if (name === '') continue;
    let q = 1;
    for (const p of parameters) {
      const match = /^\s*q\s*=\s*([0-9.]+)\s*$/.exec(p);
      if (match !== null) q = Number(match[1]);
    }
    if (!named.has(name)) named.set(name, Number.isFinite(q) ? q : 0);
  }
  return named;
}

function accepts(header, coding) {
  const w = weights(header);
  return (w.has(coding) ? w.get(coding) : (w.get('*') ?? 0)) > 0;
}

// The request's languages' primary tags, the most wanted first.
function languagesOf(header) {
  return [...weights(header)]
    .filter(([, q]) => q > 0)
    .sort((a, b) => b[1] - a[1])
    .map(([tag]) => tag.split('-')[0]);
}

// The codings a compressed copy may be in, the smaller first.
const kCodings = [
  ['br', '.br'],
  ['gzip', '.gz'],
];

// Answers one request from the folder.
async function serveFile(root, always, request, response) {
  if (request.method !== 'GET' && request.method !== 'HEAD') {
    response.setHeader('Allow', 'GET, HEAD');
    fail(response, always, 405, 'method not allowed');
    return;
  }
  // The parser lets a request without Host through (it is told to, so
  // that this answer carries the headers): HTTP/1.1 requires one.
  if (request.httpVersion === '1.1' && request.headers.host === undefined) {
    response.shouldKeepAlive = false;
    fail(response, always, 400, 'bad request');
    return;
  }
  let path;
  try {
    path = decodeURIComponent(new URL(request.url, 'http://127.0.0.1').pathname);
  } catch {
    fail(response, always, 400, 'bad request');
    return;
  }
  if (path.includes('\0')) {
    fail(response, always, 400, 'bad request');
    return;
  }
  if (path.endsWith('/')) path += 'index.html';
  const named = normalize(join(root, path));
  const vary = [];
  let chosen = named;
  // A page in the first of the request's languages that it is written in.
  if (extname(named) === '.html' && !/\.[a-z]{2}\.html$/.test(named)) {
    vary.push('Accept-Language');
    for (const tag of languagesOf(request.headers['accept-language'])) {
      // The untranslated page is English.
      if (tag === 'en') break;
      if (!/^[a-z]{2}$/.test(tag)) continue;
      const translated = join(dirname(named), `${basename(named, '.html')}.${tag}.html`);
      if (await isFileInside(root, translated)) {
        chosen = translated;
        break;
      }
    }
  }
  let found = await openInside(root, chosen);
  if (found.handle === undefined) {
    fail(response, always, found.status, found.text);
    return;
  }
  // The type is the file's own, as opened; then its compressed copy,
  // when the request takes it.
  const type = kTypes[extname(found.file)] || 'application/octet-stream';
  let coding = null;
  if (kCompressed.has(extname(found.file))) {
    vary.push('Accept-Encoding');
    for (const [name, suffix] of kCodings) {
      if (!accepts(request.headers['accept-encoding'], name)) continue;
      const copy = await openInside(root, chosen + suffix);
      if (copy.handle === undefined) continue;
      await found.handle.close();
      found = copy;
      coding = name;
      break;
    }
  }
  const { handle, size } = found;
  try {
    response.writeHead(200, {
      ...always,
      'Content-Type': type,
      'Content-Length': size,
      'Cache-Control': 'no-cache',
      ...(coding === null ? {} : { 'Content-Encoding': coding }),
      ...(vary.length === 0 ? {} : { Vary: vary.join(', ') }),
    });
  } catch (error) {
    await handle.close();
    throw error;
  }
  if (request.method === 'HEAD' || size === 0) {
    await handle.close();
    response.end();
    return;
  }
  // The bytes the length counted, however the file grows meanwhile; the
  // file is closed however the answer ends, the client gone too.
  const stream = handle.createReadStream({ start: 0, end: size - 1 });
  pipeline(stream, response, (error) => {
    // Cut short (an error, or the file shrank): the connection goes, so
    // that the client cannot take a short answer for the whole file.
    if (error || stream.bytesRead < size) response.destroy();
  });
}

// The port from PORT, or null when it is not one.
export function portFrom(value) {
  if (value === undefined || value === '') return 8080;
  if (!/^[0-9]{1,5}$/.test(value)) return null;
  const port = Number(value);
  return port <= 65535 ? port : null;
}

// The address from HOST, or null when it is not one.
export function hostFrom(value) {
  if (value === undefined || value === '') return '127.0.0.1';
  if (isIP(value) !== 0) return value;
  return /^(?=.{1,253}$)[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?(?:\.[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*$/.test(value)
    ? value
    : null;
}

// The text in double quotes, with every control character escaped, so
// that it stays on its line and shows what it holds.
export function quoted(text) {
  const escape = (c) => `\\u${c.charCodeAt(0).toString(16).padStart(4, '0')}`;
  return JSON.stringify(text).replace(/[\u007f-\u009f\u2028\u2029]/g, escape);
}

if (process.argv[1] !== undefined && import.meta.url === pathToFileURL(process.argv[1]).href) {
  const folder = process.argv[2] || 'build-web/dist';
  const port = portFrom(process.env.PORT);
  if (port === null) {
    console.error(`serve: PORT=${quoted(process.env.PORT)} is not a port; give a number from 0 to 65535`);
    process.exit(2);
  }
  const host = hostFrom(process.env.HOST);
  if (host === null) {
    console.error(`serve: HOST=${quoted(process.env.HOST)} is not an address; give an IP address or a host name`);
    process.exit(2);
  }
  try {
    const { url, others } = await startServer(folder, port, host);
    console.log(`Serving ${folder} at ${url} (Ctrl-C stops)`);
    for (const other of others) console.log(`  and on this machine's network at ${other}`);
  } catch (error) {
    console.error(`serve: cannot serve ${folder} on port ${port}: ${error.message}`);
    process.exit(2);
  }
}
