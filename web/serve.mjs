// A static server for the built page, on 127.0.0.1 only.
//
//   node web/serve.mjs [FOLDER]     FOLDER defaults to build-web/dist
//
// The port is PORT from the environment, 8080 without it; PORT=0 takes a
// free one; any other value than a number 0 to 65535 is refused (status 2).
// The first line printed is the address. It serves only the files whose
// real path is inside the folder, a link out of it included; every answer,
// an error too, carries the page's security policy and nosniff. Any other
// static server can serve the same folder: the page carries its own
// security policy.
import { createServer } from 'node:http';
import { createReadStream, promises as fs } from 'node:fs';
import { extname, join, normalize, resolve, sep } from 'node:path';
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

// The same policy as the page's own, also as a header.
const kPolicy =
  "default-src 'none'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self'; " +
  "connect-src 'self'; img-src 'self'; font-src 'self'; base-uri 'none'; form-action 'none'; " +
  "frame-ancestors 'none'";

// The headers of every answer.
const kAlways = {
  'Content-Security-Policy': kPolicy,
  'X-Content-Type-Options': 'nosniff',
};

function inside(root, path) {
  return path === root || path.startsWith(root + sep);
}

function fail(response, status, text) {
  response.writeHead(status, { ...kAlways, 'Content-Type': 'text/plain; charset=utf-8' }).end(text + '\n');
}

export async function startServer(folder, port) {
  const root = await fs.realpath(resolve(folder));
  const server = createServer(async (request, response) => {
    if (request.method !== 'GET' && request.method !== 'HEAD') {
      response.setHeader('Allow', 'GET, HEAD');
      fail(response, 405, 'method not allowed');
      return;
    }
    let path;
    try {
      path = decodeURIComponent(new URL(request.url, 'http://127.0.0.1').pathname);
    } catch {
      fail(response, 400, 'bad request');
      return;
    }
    if (path.includes('\0')) {
      fail(response, 400, 'bad request');
      return;
    }
    if (path.endsWith('/')) path += 'index.html';
    const named = normalize(join(root, path));
    let file;
    let info;
    try {
      // The path with every link followed: it must still be in the folder.
      file = await fs.realpath(named);
      info = await fs.stat(file);
    } catch {
      file = null;
    }
    if (file === null || !inside(root, named) || !inside(root, file) || !info.isFile()) {
      fail(response, 404, 'not found');
      return;
    }
    const stream = createReadStream(file);
    stream.once('error', () => {
      // Unreadable: an error for this answer, and the server goes on.
      if (!response.headersSent) fail(response, 500, 'cannot read the file');
      else response.destroy();
    });
    stream.once('open', () => {
      response.writeHead(200, {
        ...kAlways,
        'Content-Type': kTypes[extname(file)] || 'application/octet-stream',
        'Content-Length': info.size,
        'Cache-Control': 'no-cache',
      });
      if (request.method === 'HEAD') {
        stream.destroy();
        response.end();
        return;
      }
      stream.pipe(response);
    });
  });
  return new Promise((done, failed) => {
    server.once('error', failed);
    server.listen(port, '127.0.0.1', () => {
      const address = server.address();
      done({ server, url: `http://127.0.0.1:${address.port}/` });
    });
  });
}

// The port from PORT, or null when it is not one.
export function portFrom(value) {
  if (value === undefined || value === '') return 8080;
  if (!/^[0-9]{1,5}$/.test(value)) return null;
  const port = Number(value);
  return port <= 65535 ? port : null;
}

if (process.argv[1] !== undefined && import.meta.url === pathToFileURL(process.argv[1]).href) {
  const folder = process.argv[2] || 'build-web/dist';
  const port = portFrom(process.env.PORT);
  if (port === null) {
    console.error(`serve: PORT=${process.env.PORT} is not a port; give a number from 0 to 65535`);
    process.exit(2);
  }
  try {
    const { url } = await startServer(folder, port);
    console.log(`Serving ${folder} at ${url} (Ctrl-C stops)`);
  } catch (error) {
    console.error(`serve: cannot serve ${folder} on port ${port}: ${error.message}`);
    process.exit(2);
  }
}
