// The page's own server, web/serve.mjs, as a process, over HTTP.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import {
  appendFileSync,
  chmodSync,
  mkdirSync,
  mkdtempSync,
  rmSync,
  symlinkSync,
  truncateSync,
  writeFileSync,
} from 'node:fs';
import { request } from 'node:http';
import { connect } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

const serve = new URL('../../web/serve.mjs', import.meta.url).pathname;

// Starts the server on the folder: its address once it says it, and the
// process. Root reads every file, so the server runs as nobody there, for
// a file without read permission to be unreadable to it. With files, the
// server may hold at most that many descriptors (prlimit).
function start(folder, env = { PORT: '0' }, files = 0) {
  const asNobody = process.getuid && process.getuid() === 0 ? { uid: 65534, gid: 65534 } : {};
  const command = [process.execPath, serve, folder];
  if (files > 0) command.unshift('prlimit', `--nofile=${files}`, '--');
  const child = spawn(command[0], command.slice(1), {
    env: { PATH: process.env.PATH, ...env },
    stdio: ['ignore', 'pipe', 'pipe'],
    ...asNobody,
  });
  let out = '';
  let err = '';
  child.stderr.on('data', (chunk) => (err += chunk));
  const ready = new Promise((done) => {
    child.stdout.on('data', (chunk) => {
      out += chunk;
      const match = /at (http:\S+)/.exec(out);
      if (match !== null) done(match[1]);
    });
    child.once('close', (status) => done({ status, out, err }));
  });
  return { child, ready };
}

// A request on a connection of its own.
function get(url, method = 'GET') {
  return new Promise((done, fail) => {
    const r = request(url, { method, agent: false }, (response) => {
      let body = '';
      response.on('data', (chunk) => (body += chunk));
      response.on('end', () => done({ status: response.statusCode, headers: response.headers, body }));
    });
    r.once('error', fail);
    r.end();
  });
}

// Sends the bytes on a connection of its own and gives what came back
// until the server closed it (or 5 s passed): the status, the headers by
// their lower-case names, and the rest.
function raw(url, bytes) {
  const { port } = new URL(url);
  return new Promise((done) => {
    const socket = connect(Number(port), '127.0.0.1');
    let got = Buffer.alloc(0);
    const finish = () => {
      clearTimeout(timer);
      socket.destroy();
      const text = got.toString('latin1');
      const end = text.indexOf('\r\n\r\n');
      const lines = text.slice(0, end < 0 ? text.length : end).split('\r\n');
      const headers = {};
      for (const line of lines.slice(1)) {
        const colon = line.indexOf(':');
        if (colon > 0) headers[line.slice(0, colon).toLowerCase()] = line.slice(colon + 1).trim();
      }
      const status = Number(/^HTTP\/1\.1 (\d{3}) /.exec(lines[0])?.[1]);
      done({ status, headers, head: lines[0], body: end < 0 ? null : got.subarray(end + 4) });
    };
    const timer = setTimeout(finish, 5000);
    socket.on('data', (chunk) => (got = Buffer.concat([got, chunk])));
    socket.once('close', finish);
    // The server may close before it has read everything sent.
    socket.once('error', () => {});
    socket.write(bytes);
  });
}

describe('the server', () => {
  let folder;
  let outside;
  let server;
  let url;
  before(async () => {
    // Readable to the server: only its checks keep it out.
    outside = mkdtempSync(join(tmpdir(), 'tabrix-serve-outside-'));
    chmodSync(outside, 0o755);
    writeFileSync(join(outside, 'secret.txt'), 'not for the page\n');
    folder = mkdtempSync(join(tmpdir(), 'tabrix-serve-'));
    chmodSync(folder, 0o755);
    writeFileSync(join(folder, 'index.html'), '<!doctype html><title>t</title>\n');
    mkdirSync(join(folder, 'sub'));
    writeFileSync(join(folder, 'sub', 'a.txt'), 'inside\n');
    symlinkSync(join(folder, 'sub', 'a.txt'), join(folder, 'link-inside.txt'));
    symlinkSync(join(outside, 'secret.txt'), join(folder, 'link-out.txt'));
    symlinkSync(outside, join(folder, 'dir-out'));
    execFileSync('mkfifo', [join(folder, 'pipe.txt')]);
    writeFileSync(join(folder, 'locked.txt'), 'unreadable\n');
    chmodSync(join(folder, 'locked.txt'), 0o000);
    server = start(folder);
    url = await server.ready;
    assert.equal(typeof url, 'string', JSON.stringify(url));
  });
  after(() => {
    server?.child.kill();
    rmSync(folder, { recursive: true, force: true });
    rmSync(outside, { recursive: true, force: true });
  });

  // Every answer, an error too, carries the policy and nosniff.
  for (const [path, method, status, body] of [
    ['', 'GET', 200, '<!doctype html>'],
    ['link-inside.txt', 'GET', 200, 'inside'],
    ['link-out.txt', 'GET', 404, 'not found'],
    ['dir-out/secret.txt', 'GET', 404, 'not found'],
    ['sub/../../etc/passwd', 'GET', 404, 'not found'],
    ['missing.js', 'GET', 404, 'not found'],
    ['pipe.txt', 'GET', 404, 'not found'],
    ['sub', 'GET', 404, 'not found'],
    ['locked.txt', 'GET', 500, 'cannot read'],
    ['', 'POST', 405, 'method not allowed'],
    ['%E0%A4%A', 'GET', 400, 'bad request'],
    ['index.html', 'GET', 200, '<!doctype html>'],
  ]) {
    test(`${method} /${path}: ${status}`, async () => {
      const r = await get(url + path, method);
      assert.equal(r.status, status);
      assert.ok(r.body.startsWith(body), r.body);
      assert.match(r.headers['content-security-policy'], /^default-src 'none'; script-src 'self'/);
      assert.equal(r.headers['x-content-type-options'], 'nosniff');
    });
  }

  test('goes on serving after the unreadable file', async () => {
    assert.equal((await get(url + 'locked.txt')).status, 500);
    assert.equal((await get(url + 'sub/a.txt')).body, 'inside\n');
    assert.equal(server.child.exitCode, null);
  });

  // The answers to what never reaches a request: the same headers.
  const head = 'GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n';
  for (const [what, bytes, status] of [
    ['a request line of 20,000 bytes', `GET /${'a'.repeat(20000)} HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n`, 431],
    ['10,000 headers', head + 'X-A: b\r\n'.repeat(10000) + '\r\n', 431],
    ['garbage', '\x01\x02 not http at all\r\n\r\n', 400],
    ['no Host', 'GET / HTTP/1.1\r\n\r\n', 400],
    [
      'both Content-Length and chunked',
      'POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n',
      400,
    ],
    ['Expect: something', head + 'Expect: something\r\n\r\n', 417],
    ['Expect: 100-continue', head + 'Expect: 100-continue\r\nConnection: close\r\n\r\n', 200],
    ['CONNECT', 'CONNECT 127.0.0.1:80 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n', 405],
  ]) {
    test(`${what}: ${status}`, async () => {
      const r = await raw(url, bytes);
      assert.equal(r.status, status, r.head);
      assert.match(r.headers['content-security-policy'] ?? '', /^default-src 'none'; script-src 'self'/);
      assert.equal(r.headers['x-content-type-options'], 'nosniff');
    });
  }

  // Requests sent at once on one connection, a bad one after them: each
  // valid one answered whole and in order, then the refusal, then the end.
  test('valid requests before a bad one on a connection are answered, then the refusal', async () => {
    const r = await raw(url, head + '\r\n' + 'GET /sub/a.txt HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n' + 'GARBAGE\r\n\r\n');
    assert.equal(r.status, 200, r.head);
    const rest = r.body.toString('latin1');
    const answers = rest.split(/(?=HTTP\/1\.1 )/);
    assert.equal(answers.length, 3, rest);
    assert.ok(answers[0].startsWith('<!doctype html>'), answers[0]);
    assert.match(answers[1], /^HTTP\/1\.1 200 OK\r\n[^]*\r\n\r\ninside\n$/);
    assert.match(answers[2], /^HTTP\/1\.1 400 Bad Request\r\n[^]*Content-Security-Policy: default-src 'none'[^]*\r\n\r\nbad request\n$/);
  });

  // A client that ends its side of the connection once its requests are
  // sent, as a one-shot client does, still gets every answer.
  test("requests followed by the end of the client's side are all answered", async () => {
    const { port } = new URL(url);
    const got = await new Promise((done) => {
      const socket = connect(Number(port), '127.0.0.1');
      const chunks = [];
      socket.on('data', (chunk) => chunks.push(chunk));
      socket.once('close', () => done(Buffer.concat(chunks).toString('latin1')));
      socket.once('error', () => {});
      socket.end(head + '\r\n' + 'GET /missing HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n' + 'GARBAGE\r\n\r\n');
    });
    assert.deepEqual(
      [...got.matchAll(/^HTTP\/1\.1 (\d{3}) /gm)].map((m) => Number(m[1])),
      [200, 404, 400],
      got,
    );
  });

  // The copies the build compresses and the pages it translates, sent as
  // the request asks, each answer saying what it varied on.
  test('a compressed copy or a translation when the request takes it', async () => {
    writeFileSync(join(folder, 'w.js'), 'plain\n');
    writeFileSync(join(folder, 'w.js.gz'), 'GZIP');
    writeFileSync(join(folder, 'w.js.br'), 'BROTLI');
    writeFileSync(join(folder, 'index.es.html'), 'es\n');
    symlinkSync(join(outside, 'secret.txt'), join(folder, 'sub', 'a.txt.br'));
    const ask = async (path, headers) => {
      const { port } = new URL(url);
      const lines = Object.entries(headers).map(([k, v]) => `${k}: ${v}\r\n`).join('');
      const r = await raw(url, `GET /${path} HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nConnection: close\r\n${lines}\r\n`);
      return [r.status, r.headers['content-encoding'] ?? '', r.headers.vary ?? '', r.headers['content-type'], r.body.toString('latin1')];
    };
    try {
      for (const [path, headers, want] of [
        ['w.js', {}, [200, '', 'Accept-Encoding', 'text/javascript; charset=utf-8', 'plain\n']],
        ['w.js', { 'Accept-Encoding': 'gzip, deflate, br' }, [200, 'br', 'Accept-Encoding', 'text/javascript; charset=utf-8', 'BROTLI']],
        ['w.js', { 'Accept-Encoding': 'gzip, br;q=0' }, [200, 'gzip', 'Accept-Encoding', 'text/javascript; charset=utf-8', 'GZIP']],
        ['w.js', { 'Accept-Encoding': 'identity' }, [200, '', 'Accept-Encoding', 'text/javascript; charset=utf-8', 'plain\n']],
        // A copy that leads out of the folder is not taken.
        ['sub/a.txt', { 'Accept-Encoding': 'br' }, [200, '', 'Accept-Encoding', 'text/plain; charset=utf-8', 'inside\n']],
        ['', { 'Accept-Language': 'es-ES,es;q=0.9' }, [200, '', 'Accept-Language, Accept-Encoding', 'text/html; charset=utf-8', 'es\n']],
        ['', { 'Accept-Language': 'en-US,es;q=0.9' }, [200, '', 'Accept-Language, Accept-Encoding', 'text/html; charset=utf-8', '<!doctype html><title>t</title>\n']],
        ['', { 'Accept-Language': 'fr, es;q=0.5' }, [200, '', 'Accept-Language, Accept-Encoding', 'text/html; charset=utf-8', 'es\n']],
      ]) {
        assert.deepEqual(await ask(path, headers), want, `${path} ${JSON.stringify(headers)}`);
      }
    } finally {
      for (const f of ['w.js', 'w.js.gz', 'w.js.br', 'index.es.html', join('sub', 'a.txt.br')]) rmSync(join(folder, f));
    }
  });

  // A directory of the path swapped for a link out of the folder, and
  // back, as fast as renames go, while the file in it is asked for.
  test('a link swapped in while asked for never serves a byte from outside', async () => {
    // Of the same length, so that either is sent whole.
    mkdirSync(join(outside, 'd'));
    writeFileSync(join(outside, 'd', 'x.txt'), 'SECRET\n');
    mkdirSync(join(folder, 'd'));
    writeFileSync(join(folder, 'd', 'x.txt'), 'inside\n');
    symlinkSync(join(outside, 'd'), join(folder, 'd.link'));
    const swapper = spawn(
      process.execPath,
      [
        '-e',
        `const { renameSync } = require('node:fs');
         const [d, real, link] = process.argv.slice(1);
         const end = Date.now() + 20000;
         for (let i = 0; i < 2e6 && Date.now() < end; i++) {
           renameSync(d, real); renameSync(link, d); renameSync(d, link); renameSync(real, d);
         }`,
        join(folder, 'd'),
        join(folder, 'd.real'),
        join(folder, 'd.link'),
      ],
      { stdio: 'ignore' },
    );
    const stopped = new Promise((done) => swapper.once('close', done));
    const seen = {};
    try {
      const end = Date.now() + 15000;
      for (let round = 0; round < 500 && Date.now() < end; round++) {
        const answers = await Promise.all(Array.from({ length: 8 }, () => get(url + 'd/x.txt')));
        for (const r of answers) seen[`${r.status} ${r.body.trim()}`] = (seen[`${r.status} ${r.body.trim()}`] ?? 0) + 1;
      }
    } finally {
      swapper.kill();
      await stopped;
    }
    assert.ok(seen['200 inside'] > 0, JSON.stringify(seen));
    assert.deepEqual(
      Object.keys(seen).filter((k) => k.includes('SECRET')),
      [],
      JSON.stringify(seen),
    );
  });

  // The file grows, then shrinks, while it is sent: the answer is the
  // length it had when opened, or cut short, never more than it says.
  test('a file that grows or shrinks while sent: never more bytes than Content-Length', async () => {
    const big = join(folder, 'big.bin');
    for (const change of [(f) => appendFileSync(f, Buffer.alloc(1 << 20, 0x41)), (f) => truncateSync(f, 1 << 20)]) {
      writeFileSync(big, Buffer.alloc(8 << 20, 0x42));
      const { port } = new URL(url);
      const r = await new Promise((done) => {
        const socket = connect(Number(port), '127.0.0.1');
        let got = Buffer.alloc(0);
        let changed = false;
        socket.on('data', (chunk) => {
          got = Buffer.concat([got, chunk]);
          if (!changed && got.includes('\r\n\r\n')) {
            changed = true;
            change(big);
          }
        });
        socket.once('close', () => done(got));
        socket.once('error', () => {});
        socket.write('GET /big.bin HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n');
      });
      const end = r.indexOf('\r\n\r\n');
      const length = Number(/\r\ncontent-length: (\d+)/i.exec(r.subarray(0, end).toString('latin1'))[1]);
      assert.equal(length, 8 << 20);
      const sent = r.length - end - 4;
      assert.ok(sent <= length, `${sent} bytes sent for a Content-Length of ${length}`);
    }
    rmSync(big);
  });

  // A client that goes away mid-download leaves no descriptor open: under
  // a limit of 128, 200 abandoned downloads, then an answer still comes.
  test('downloads abandoned by the client leave the server able to answer', async () => {
    writeFileSync(join(folder, 'large.bin'), Buffer.alloc(16 << 20, 0x43));
    const limited = start(folder, { PORT: '0' }, 128);
    const at = await limited.ready;
    try {
      assert.equal(typeof at, 'string', JSON.stringify(at));
      for (let i = 0; i < 200; i++) {
        await new Promise((done, fail) => {
          const r = request(at + 'large.bin', { agent: false }, (response) => {
            response.once('data', () => {
              r.destroy();
              done();
            });
          });
          r.once('error', (error) => (r.destroyed ? done() : fail(error)));
          r.end();
        });
      }
      const r = await get(at + 'sub/a.txt');
      assert.equal(r.status, 200);
      assert.equal(r.body, 'inside\n');
    } finally {
      limited.child.kill();
      rmSync(join(folder, 'large.bin'));
    }
  });

  for (const port of ['abc', '-1', '65536', '80x', '1e3', '80\nServing / at http://evil/']) {
    test(`PORT=${JSON.stringify(port)}: one line, quoted, status 2`, async () => {
      const r = await start(folder, { PORT: port }).ready;
      assert.equal(r.status, 2);
      assert.equal(r.out, '');
      assert.equal(r.err, `serve: PORT=${JSON.stringify(port)} is not a port; give a number from 0 to 65535\n`);
    });
  }

  for (const host of ['-h', 'a b', 'x;rm', '0.0.0.0\nServing / at http://evil/']) {
    test(`HOST=${JSON.stringify(host)}: one line, quoted, status 2`, async () => {
      const r = await start(folder, { PORT: '0', HOST: host }).ready;
      assert.equal(r.status, 2);
      assert.equal(r.out, '');
      assert.equal(r.err, `serve: HOST=${JSON.stringify(host)} is not an address; give an IP address or a host name\n`);
    });
  }

  // On every address: reached by another of the machine's own, and the
  // first line still the loopback's.
  test('HOST=0.0.0.0 listens beyond 127.0.0.1', async () => {
    const wide = start(folder, { PORT: '0', HOST: '0.0.0.0' });
    const at = await wide.ready;
    try {
      assert.match(String(at), /^http:\/\/127\.0\.0\.1:\d+\/$/);
      const r = await get(at.replace('127.0.0.1', '127.0.0.2') + 'sub/a.txt');
      assert.equal(r.body, 'inside\n');
    } finally {
      wide.child.kill();
    }
  });
});
