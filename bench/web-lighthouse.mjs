// Lighthouse's mobile audit of the page (performance and accessibility),
// with DevTools' throttling (562.5 ms a request, 1.47 Mbit/s, the
// processor 4 times slower), against Debian's Chromium:
//
//   make bench-web-lighthouse      (or: node bench/web-lighthouse.mjs LIGHTHOUSE [runs])
//
// LIGHTHOUSE is Lighthouse's command (make installs it in the build
// folder: it is a measuring tool, not a dependency of the page). Each run
// is printed, then the median score.
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { join } from 'node:path';

import { startServer } from '../web/serve.mjs';
import { dist } from '../tests/web/harness.mjs';

const [lighthouse, runsText] = process.argv.slice(2);
const runs = Number(runsText || 3);
const chromium = process.env.CHROMIUM || '/usr/bin/chromium';
const { server, url } = await startServer(dist, 0);
const scratch = mkdtempSync(join(tmpdir(), 'tabrix-lighthouse-'));
const flags = ['--headless=new', '--lang=es-ES'];
if (process.getuid && process.getuid() === 0) flags.push('--no-sandbox');
const audits = ['first-contentful-paint', 'largest-contentful-paint', 'total-blocking-time', 'cumulative-layout-shift', 'speed-index', 'total-byte-weight'];
const scores = [];
try {
  console.log(`machine load before: ${loadavg().map((l) => l.toFixed(2)).join(' ')}`);
  for (let i = 0; i < runs; i++) {
    const out = join(scratch, `run${i}.json`);
    // Not waited for in a way that holds this process: the server is in it.
    await promisify(execFile)(
      lighthouse,
      [url, '--only-categories=performance,accessibility', '--throttling-method=devtools', `--chrome-flags=${flags.join(' ')}`, '--output=json', `--output-path=${out}`, '--quiet'],
      { env: { ...process.env, CHROME_PATH: chromium } },
    );
    const r = JSON.parse(readFileSync(out, 'utf8'));
    const performance = Math.round(r.categories.performance.score * 100);
    scores.push(performance);
    const shown = audits.map((a) => `${a} ${r.audits[a].displayValue}`).join(', ');
    console.log(`run ${i + 1}: performance ${performance}, accessibility ${Math.round(r.categories.accessibility.score * 100)}; ${shown}`);
  }
  scores.sort((a, b) => a - b);
  console.log(`performance, median of ${runs}: ${scores[Math.floor(runs / 2)]} (goal 90)`);
  console.log(`machine load after: ${loadavg().map((l) => l.toFixed(2)).join(' ')}`);
} finally {
  rmSync(scratch, { recursive: true, force: true });
  server.close();
}
