// The page's own server, web/serve.mjs, as a process, over HTTP.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { chmodSync, mkdirSync, mkdtempSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { request } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

const serve = new URL('../../web/serve.mjs', import.meta.url).pathname;

// Starts the server on the folder: its address once it says it, and the
// process. Root reads every file, so the server runs as nobody there, for
// a file without read permission to be unreadable to it.
function start(folder, env = { PORT: '0' }) {
  const asNobody = process.getuid && process.getuid() === 0 ? { uid: 65534, gid: 65534 } : {};
  const child = spawn(process.execPath, [serve, folder], {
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

function get(url, method = 'GET') {
  return new Promise((done, fail) => {
    const r = request(url, { method }, (response) => {
      let body = '';
      response.on('data', (chunk) => (body += chunk));
      response.on('end', () => done({ status: response.statusCode, headers: response.headers, body }));
    });
    r.once('error', fail);
    r.end();
  });
}

describe('the server', () => {
  let folder;
  let outside;
  let server;
  let url;
  before(async () => {
    outside = mkdtempSync(join(tmpdir(), 'tabrix-serve-outside-'));
    writeFileSync(join(outside, 'secret.txt'), 'not for the page\n');
    folder = mkdtempSync(join(tmpdir(), 'tabrix-serve-'));
    chmodSync(folder, 0o755);
    writeFileSync(join(folder, 'index.html'), '<!doctype html><title>t</title>\n');
    mkdirSync(join(folder, 'sub'));
    writeFileSync(join(folder, 'sub', 'a.txt'), 'inside\n');
    symlinkSync(join(folder, 'sub', 'a.txt'), join(folder, 'link-inside.txt'));
    symlinkSync(join(outside, 'secret.txt'), join(folder, 'link-out.txt'));
    symlinkSync(outside, join(folder, 'dir-out'));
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

  for (const port of ['abc', '-1', '65536', '80x', '1e3']) {
    test(`PORT=${port}: one line, status 2`, async () => {
      const r = await start(folder, { PORT: port }).ready;
      assert.equal(r.status, 2);
      assert.equal(r.out, '');
      assert.equal(r.err, `serve: PORT=${port} is not a port; give a number from 0 to 65535\n`);
    });
  }
});
