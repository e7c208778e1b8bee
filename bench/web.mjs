// The largest table in the page against the native program.
//
//   make bench-web       (or: node bench/web.mjs [runs])
//
// In the page: from the Enter that ends the step count to the download
// being offered, both read on the page's own clock. Native: the whole
// process answering from its standard input, from its start to its end,
// with the unit's arithmetic and with the software arithmetic (87=N),
// which is the one the page runs. The median of the runs is printed.
//
// With TABRIX_WEB_BASELINE (an earlier build's site) and
// TABRIX_NATIVE_BASELINE (its native program), the earlier version is
// measured in the same run, its runs taking turns with this version's.
//
// Then a paste of 4 MB into the name, ended by the step count: how long
// the page takes to the end of the run, the longest gap between two frames
// it drew meanwhile (the first holds the paste event itself), and the
// slowest answer to the test's script. Then pastes of 50 MB, with a Ctrl-C
// in their middle and without one: the longest gap between two frames from
// the paste to the end of the run. With "pastes" after the runs
// (node bench/web.mjs 3 pastes), the pastes alone.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { Site, kNameLine, kStepsLine, native, paste } from '../tests/web/harness.mjs';

const runs = Number(process.argv[2] || 7);
const kSteps = '32767';

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

async function pageRun(site) {
  const s = await site.page();
  try {
    await s.page.evaluate(() => {
      window.benchTimes = {};
      document.addEventListener(
        'keydown',
        (e) => {
          if (e.key === 'Enter') window.benchTimes.enter = performance.now();
        },
        true,
      );
      new MutationObserver(() => {
        if (document.body.dataset.phase === 'ended' && window.benchTimes.ready === undefined) {
          window.benchTimes.ready = performance.now();
        }
      }).observe(document.body, { attributes: true });
    });
    await s.waitForPrompt(kNameLine);
    await s.type('T.INC');
    await s.press('Enter');
    await s.waitForPrompt(kStepsLine);
    await s.type(kSteps);
    await s.press('Enter');
    const end = await s.ended(120000);
    if (end.status !== 0 || !end.offered) throw new Error('no table: ' + end.state);
    const times = await s.page.evaluate(() => window.benchTimes);
    return { ms: times.ready - times.enter, size: end.size };
  } finally {
    await s.close();
  }
}

async function nativeRun(environment, program = native) {
  const folder = mkdtempSync(join(tmpdir(), 'tabrix-bench-'));
  try {
    const env = { ...process.env, ...environment };
    if (!('87' in environment)) delete env['87'];
    const start = process.hrtime.bigint();
    const child = spawn(program, [], { cwd: folder, env, detached: true, stdio: ['pipe', 'ignore', 'ignore'] });
    child.stdin.end(`T.INC\n${kSteps}\n`);
    const status = await new Promise((done) => child.once('close', done));
    const ms = Number(process.hrtime.bigint() - start) / 1e6;
    if (status !== 0) throw new Error('native status ' + status);
    return { ms, size: statSync(join(folder, 'T.INC')).size };
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

async function pasteRun(site) {
  const s = await site.page();
  try {
    await s.waitForPrompt(kNameLine);
    await s.page.evaluate(() => {
      window.benchFrames = { last: performance.now(), longest: 0 };
      const frame = (now) => {
        const f = window.benchFrames;
        f.longest = Math.max(f.longest, now - f.last);
        f.last = now;
        if (document.body.dataset.phase === 'running') requestAnimationFrame(frame);
      };
      requestAnimationFrame(frame);
    });
    const start = Date.now();
    await paste(s.page, 4 * 1024 * 1024, '\r5\r');
    let slowest = 0;
    let phase = 'running';
    while (phase === 'running') {
      const asked = Date.now();
      phase = await s.page.evaluate(() => document.body.dataset.phase);
      slowest = Math.max(slowest, Date.now() - asked);
    }
    const ms = Date.now() - start;
    const end = await s.ended();
    if (end.status !== 0) throw new Error('paste: ' + end.state);
    const frames = await s.page.evaluate(() => window.benchFrames.longest);
    return { ms, frames, slowest };
  } finally {
    await s.close();
  }
}

// A paste of 50 MB made in the page (so that the test's own transfer of it
// does not hold the page): letters, with a Ctrl-C in the middle, or ended
// by the step count.
async function bigPasteRun(site, withBreak) {
  const s = await site.page();
  try {
    await s.waitForPrompt(kNameLine);
    await s.page.evaluate((ctrlC) => {
      window.benchFrames = { last: performance.now(), longest: 0 };
      const frame = (now) => {
        const f = window.benchFrames;
        f.longest = Math.max(f.longest, now - f.last);
        f.last = now;
        if (document.body.dataset.phase === 'running') requestAnimationFrame(frame);
      };
      requestAnimationFrame(frame);
      const half = 'abcdefghijklmnopqrstuvwxyz'.repeat(Math.ceil((25 * 1024 * 1024) / 26)).slice(0, 25 * 1024 * 1024);
      const data = new DataTransfer();
      data.setData('text/plain', ctrlC ? half + '\x03' + half : half + half + '\r5\r');
      const event = new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true });
      document.querySelector('.xterm-helper-textarea').dispatchEvent(event);
    }, withBreak);
    const end = await s.ended(120000);
    if (end.status !== (withBreak ? 255 : 0)) throw new Error('paste of 50 MB: ' + end.state);
    return await s.page.evaluate(() => window.benchFrames.longest);
  } finally {
    await s.close();
  }
}

function spreadOf(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return `range ${sorted[0].toFixed(1)} to ${sorted[sorted.length - 1].toFixed(1)}`;
}

const baselineSite = process.env.TABRIX_WEB_BASELINE;
const baselineNative = process.env.TABRIX_NATIVE_BASELINE;
const site = await Site.open();
const before = baselineSite && baselineNative ? await Site.open(baselineSite) : null;
const pastesOnly = process.argv[3] === 'pastes';
try {
  if (!pastesOnly) await tableRuns();
  const breaks = [];
  const plain = [];
  for (let i = 0; i < Math.min(runs, 5); i++) {
    breaks.push(await bigPasteRun(site, true));
    plain.push(await bigPasteRun(site, false));
  }
  console.log(`a paste of 50 MB into the name, longest gap between two frames drawn, median of ${breaks.length}:`);
  console.log(`  with a Ctrl-C in its middle:                 ${median(breaks).toFixed(0)} ms  (${spreadOf(breaks)})`);
  console.log(`  without, ended by the step count:            ${median(plain).toFixed(0)} ms  (${spreadOf(plain)})`);
} finally {
  await site.close();
  if (before) await before.close();
}

async function tableRuns() {
  await pageRun(site); // the first load compiles the page's scripts
  if (before) await pageRun(before);
  // The page's runs and the native ones take turns, so that a change in
  // the machine's speed meanwhile weighs on both sides of the ratio alike.
  const page = [];
  const beforePage = [];
  const unit = [];
  const software = [];
  const beforeSoftware = [];
  let size = '';
  let nativeSize = 0;
  for (let i = 0; i < runs; i++) {
    const r = await pageRun(site);
    page.push(r.ms);
    size = r.size;
    software.push((await nativeRun({ 87: 'N' })).ms);
    const u = await nativeRun({});
    unit.push(u.ms);
    nativeSize = u.size;
    if (before) {
      beforePage.push((await pageRun(before)).ms);
      beforeSoftware.push((await nativeRun({ 87: 'N' }, baselineNative)).ms);
    }
  }
  const p = median(page);
  const n = median(software);
  console.log(`the ${kSteps}-step table (${size} in the page, ${nativeSize.toLocaleString('en-US')} bytes native), median of ${runs}:`);
  console.log(`  page, Enter to the download offered:        ${p.toFixed(1)} ms  (${spreadOf(page)})`);
  console.log(`  native, whole process, software arithmetic:  ${n.toFixed(1)} ms  (page ${(p / n).toFixed(2)}x; ${spreadOf(software)})`);
  console.log(`  native, whole process, unit arithmetic:      ${median(unit).toFixed(1)} ms  (${spreadOf(unit)})`);
  if (before) {
    const bp = median(beforePage);
    const bn = median(beforeSoftware);
    console.log(`the earlier build, in the same run, median of ${runs}:`);
    console.log(`  page, Enter to the download offered:        ${bp.toFixed(1)} ms  (${spreadOf(beforePage)})`);
    console.log(`  native, whole process, software arithmetic:  ${bn.toFixed(1)} ms  (page ${(bp / bn).toFixed(2)}x; ${spreadOf(beforeSoftware)})`);
    console.log(`  this build's page against the earlier page:  ${(p / bp).toFixed(2)}x`);
  }
  const pastes = [];
  for (let i = 0; i < Math.min(runs, 3); i++) pastes.push(await pasteRun(site));
  console.log(`a paste of 4 MB into the name, median of ${pastes.length}:`);
  console.log(`  to the end of the run:                       ${median(pastes.map((p) => p.ms)).toFixed(0)} ms`);
  console.log(`  longest gap between two frames drawn:        ${median(pastes.map((p) => p.frames)).toFixed(0)} ms`);
  console.log(`  slowest answer to a script of the test:      ${median(pastes.map((p) => p.slowest)).toFixed(0)} ms`);
}
