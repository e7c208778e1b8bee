// The page as a person uses it: Debian's Chromium, headless, driven by
// puppeteer-core, loading the built site from a local server on 127.0.0.1.
// Keys are typed through the page's keyboard events; the screen is read
// from the terminal's buffer; a download is caught as the browser saves it.
//
// The environment says where things are:
//   TABRIX_WEB_DIST       the built site (build-web/dist)
//   TABRIX_NATIVE         the native program, to compare with
//   TABRIX_WEB_ARTIFACTS  where screenshots go
//   CHROMIUM              the browser (/usr/bin/chromium)
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtempSync, mkdirSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { setTimeout as sleep } from 'node:timers/promises';
import puppeteer from 'puppeteer-core';

import { startServer } from '../../web/serve.mjs';

const here = new URL('.', import.meta.url).pathname;
export const dist = resolve(process.env.TABRIX_WEB_DIST || join(here, '../../build-web/dist'));
export const native = resolve(process.env.TABRIX_NATIVE || join(here, '../../build-web/native/tabrix'));
export const artifacts = resolve(process.env.TABRIX_WEB_ARTIFACTS || join(here, '../../build-web/artifacts'));
const chromium = process.env.CHROMIUM || '/usr/bin/chromium';
const kAxe = join(here, 'node_modules/axe-core/axe.min.js');

// How long the page may take for what a person waits for.
export const kWait = 20000;

// The dialogue's texts, as the terminal shows them.
export const kAskName = 'Elija nombre de archivo -- válido para DOS -- para el coseno desde 0 a PI';
export const kNameLine = '¿Nombre? --> ';
export const kAskSteps = 'Elija cuantos pasos usa';
export const kStepsLine = '¿Pasos? --> ';
export const kFinished = ' Finalizó el programa  TABRIX.EXE . Se creó el archivo:';

// The machine's name on the loopback, for a page not in a secure context.
export const kOtherName = 'tabrix.test';

// The site's address by that name.
export function byOtherName(url) {
  return url.replace('//127.0.0.1:', `//${kOtherName}:`);
}

// A phone's screen, in CSS pixels, with touch.
export const kPhone = { width: 390, height: 844, isMobile: true, hasTouch: true, deviceScaleFactor: 2 };

export class Site {
  // folder: another built site than the one under test (the benchmark's
  // earlier build beside it).
  static async open(folder = dist) {
    const site = new Site();
    const { server, url } = await startServer(folder, 0);
    site.server = server;
    site.url = url;
    const args = [
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-default-apps',
      '--disable-extensions',
      '--disable-sync',
      '--no-first-run',
      '--metrics-recording-only',
      '--disable-gpu',
      '--window-size=1000,800',
      // The browser's language, unless a page is given another.
      '--lang=en-US',
      // A name for this machine other than localhost or its addresses: a
      // page opened by it over plain http is not a secure context, as a
      // page a phone opens from a computer on its network is not.
      `--host-resolver-rules=MAP ${kOtherName} 127.0.0.1`,
    ];
    // Chromium's sandbox cannot start for root.
    if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
    site.browser = await puppeteer.launch({
      executablePath: chromium,
      headless: true,
      args,
      defaultViewport: { width: 1000, height: 760 },
    });
    site.downloads = mkdtempSync(join(tmpdir(), 'tabrix-web-downloads-'));
    site.cdp = await site.browser.target().createCDPSession();
    await site.cdp.send('Browser.setDownloadBehavior', {
      behavior: 'allowAndName',
      downloadPath: site.downloads,
      eventsEnabled: true,
    });
    site.started = new Map();
    site.finished = new Map();
    site.cdp.on('Browser.downloadWillBegin', (e) => site.started.set(e.guid, e));
    site.cdp.on('Browser.downloadProgress', (e) => {
      if (e.state === 'completed' || e.state === 'canceled') site.finished.set(e.guid, e);
    });
    return site;
  }

  async close() {
    await this.browser.close();
    await new Promise((done) => this.server.close(done));
    rmSync(this.downloads, { recursive: true, force: true });
  }

  // Runs fn with a fresh page (as page() makes it), and closes the page
  // whatever fn does; gives what fn gives.
  async withPage(fn, ...how) {
    const s = await this.page(...how);
    try {
      return await fn(s);
    } finally {
      await s.close();
    }
  }

  // A fresh page with the program started in it; query is the address's
  // query string ('?87=Y'); base the site's address, when another server
  // serves it; phone: a phone's screen (390 by 844, touch); view: a screen
  // {width, height, touch}; language: the browser's languages ('es-ES,es')
  // for this page; reducedMotion: the reader asks for less motion; file:
  // the page opened from the disk, with nothing started; before: called
  // with the page before it is opened; start: false to open the page and
  // no more (no wait for the program, no tap on the terminal); axe: the
  // page's own security policy set aside, for the accessibility checker's
  // script to be put in (axe()).
  async page(query = '', base = this.url, how = {}) {
    const {
      phone = false,
      view = null,
      language = null,
      reducedMotion = false,
      file = false,
      before = null,
      start = true,
      axe = false,
    } = how;
    const page = await this.browser.newPage();
    const session = new Session(this, page);
    session.phone = phone || (view !== null && view.touch);
    if (phone) await page.setViewport(kPhone);
    if (view !== null) {
      await page.setViewport({ width: view.width, height: view.height, isMobile: view.touch, hasTouch: view.touch });
    }
    if (language !== null) {
      // As the browser's own language setting gives it: the languages the
      // page reads, the request's Accept-Language and the locale.
      session.cdp = await page.createCDPSession();
      await session.cdp.send('Emulation.setUserAgentOverride', {
        userAgent: await this.browser.userAgent(),
        acceptLanguage: language,
      });
      await session.cdp.send('Emulation.setLocaleOverride', { locale: language.split(',')[0] });
    }
    if (reducedMotion) await page.emulateMediaFeatures([{ name: 'prefers-reduced-motion', value: 'reduce' }]);
    if (axe) await page.setBypassCSP(true);
    if (before !== null) await before(page);
    page.on('pageerror', (e) => session.errors.push(e.message));
    page.on('console', (m) => {
      if (m.type() === 'error' || m.type() === 'warn') session.consoleErrors.push(m.text());
    });
    page.on('requestfailed', (r) => session.failedRequests.push(r.url()));
    page.on('response', (r) => {
      if (r.status() >= 400) session.failedRequests.push(r.status() + ' ' + r.url());
    });
    await page.evaluateOnNewDocument(() => {
      window.policyViolations = [];
      document.addEventListener('securitypolicyviolation', (e) => {
        window.policyViolations.push({ directive: e.violatedDirective, blocked: e.blockedURI });
      });
    });
    if (file) {
      await page.goto(pathToFileURL(join(dist, 'index.html')).href);
      await page.waitForFunction(() => document.body.dataset.phase === 'unserved', { timeout: kWait });
      return session;
    }
    if (!start) {
      // Not waited for: the page's load may be what the test holds back.
      session.loaded = page.goto(base + query).catch((error) => error);
      return session;
    }
    await page.goto(base + query);
    await page.waitForFunction(() => document.body.dataset.phase === 'running', { timeout: kWait });
    if (session.phone) await page.tap('#terminal');
    else await page.click('#terminal');
    return session;
  }
}

export class Session {
  constructor(site, page) {
    this.site = site;
    this.page = page;
    this.errors = [];
    this.consoleErrors = [];
    this.failedRequests = [];
  }

  async close() {
    await this.page.close();
  }

  // Types text as keys, one after the other.
  async type(text) {
    await this.page.keyboard.type(text, { delay: 5 });
  }

  async press(key) {
    await this.page.keyboard.press(key);
  }

  // A letter with Ctrl held.
  async control(letter) {
    await this.page.keyboard.down('Control');
    await this.page.keyboard.press(letter);
    await this.page.keyboard.up('Control');
  }

  // The screen's rows, trailing blanks cut (a blank written and a cell never
  // written look alike), and the cursor.
  async screen() {
    return this.page.evaluate(() => {
      const buffer = window.tabrixTerminal.buffer.active;
      const rows = [];
      for (let i = 0; i < window.tabrixTerminal.rows; i++) {
        rows.push(buffer.getLine(buffer.viewportY + i).translateToString(true).replace(/ +$/, ''));
      }
      return { rows, cursor: { row: buffer.cursorY, column: buffer.cursorX } };
    });
  }

  async rows() {
    return (await this.screen()).rows;
  }

  // Waits until the rows satisfy test; gives the last rows seen either way.
  async waitForRows(test, timeout = kWait) {
    const end = Date.now() + timeout;
    let rows = await this.rows();
    while (!test(rows) && Date.now() < end) {
      await sleep(20);
      rows = await this.rows();
    }
    return rows;
  }

  // Waits until the row shows text exactly.
  async waitForRow(row, text, timeout = kWait) {
    const rows = await this.waitForRows((r) => r[row] === text, timeout);
    return rows[row];
  }

  // Waits for the program to be at the prompt (the row ends with it).
  async waitForPrompt(line) {
    return this.waitForRows((r) => r.some((text) => text === line.trimEnd()));
  }

  async answer(nombre, pasos) {
    await this.waitForRows((r) => r.includes(kNameLine.trimEnd()));
    await this.type(nombre);
    await this.answerSteps(pasos);
  }

  // Ends the name's line (typed, or edited) with Enter and answers the
  // step prompt; gives how the run ended, its status 0 checked.
  async finishWith(pasos) {
    await this.answerSteps(pasos);
    const end = await this.ended();
    assert.equal(end.status, 0, end.state);
    return end;
  }

  async answerSteps(pasos) {
    await this.press('Enter');
    await this.waitForRows((r) => r.includes(kStepsLine.trimEnd()));
    await this.type(pasos);
    await this.press('Enter');
  }

  // Waits for the end of the run (phase 'ended', or 'failed'): its status,
  // what the page says, and the table it keeps of this run, if any.
  async ended(timeout = kWait, phase = 'ended') {
    await this.page.waitForFunction((p) => document.body.dataset.phase === p, { timeout }, phase);
    return this.page.evaluate(() => {
      const run = document.body.dataset.run;
      const item = document.querySelector(`#tables .table[data-run="${run}"]`);
      const part = (name) => (item === null ? '' : item.querySelector(name).textContent);
      return {
        status: Number(document.body.dataset.status),
        state: document.getElementById('state').textContent,
        meaning: document.getElementById('meaning').textContent,
        offered: item !== null,
        name: part('.name'),
        size: part('.size'),
        tableMeaning: part('.meaning'),
        download: item === null ? null : item.querySelector('a').getAttribute('download'),
        markupInName: item === null ? 0 : item.querySelector('.name').children.length,
        tables: document.querySelectorAll('#tables .table').length,
        arithmetic: document.getElementById('arithmetic').textContent,
        variable: document.getElementById('variable').textContent,
        againFocused: document.activeElement === document.getElementById('again'),
      };
    });
  }

  // Waits until the element stands still, as a person waits for the page
  // to stop scrolling before a click: the same place in two frames apart.
  async steady(selector, timeout = kWait) {
    const still = await this.page.waitForFunction(
      (sel) =>
        new Promise((done) => {
          const top = () => document.querySelector(sel).getBoundingClientRect().top;
          const first = top();
          requestAnimationFrame(() => requestAnimationFrame(() => done(top() === first)));
        }),
      { timeout, polling: 'raf' },
      selector,
    );
    await still.dispose();
  }

  // Clicks the file the page keeps of a run (the current one without run)
  // and returns the bytes the browser saved, with the name it was offered
  // under.
  async download(run = null, timeout = kWait) {
    const before = new Set(this.site.started.keys());
    const which = run === null ? await this.page.evaluate(() => document.body.dataset.run) : String(run);
    const link = `#tables .table[data-run="${which}"] a.download`;
    await this.steady(link);
    await this.page.click(link);
    const end = Date.now() + timeout;
    for (;;) {
      for (const [guid, begin] of this.site.started) {
        if (before.has(guid)) continue;
        const done = this.site.finished.get(guid);
        if (done !== undefined) {
          if (done.state !== 'completed') throw new Error('download ' + done.state);
          return { name: begin.suggestedFilename, bytes: readFileSync(join(this.site.downloads, guid)) };
        }
      }
      if (Date.now() > end) throw new Error('no download');
      await sleep(20);
    }
  }

  async runAgain() {
    await this.steady('#again');
    await this.page.click('#again');
    await this.page.waitForFunction(() => document.body.dataset.phase === 'running', { timeout: kWait });
  }

  async violations() {
    return this.page.evaluate(() => window.policyViolations);
  }

  // The accessibility checker's violations on the page as it stands (the
  // page opened with axe): each rule's id with the elements it found.
  async axe() {
    await this.page.addScriptTag({ path: kAxe });
    return this.page.evaluate(async () => {
      const result = await window.axe.run(document, { resultTypes: ['violations'] });
      return result.violations.map((v) => ({ id: v.id, nodes: v.nodes.map((n) => n.target.join(' ')) }));
    });
  }

  // The screen, or with fullPage the whole page.
  async screenshot(name, fullPage = false) {
    mkdirSync(artifacts, { recursive: true });
    const path = join(artifacts, name);
    await this.page.screenshot({ path, fullPage });
    return path;
  }
}

// Another static server for the same folder, Python's, on 127.0.0.1:
// {url, stop()}.
export async function startPythonServer() {
  const child = spawn('python3', ['-u', '-m', 'http.server', '0', '--bind', '127.0.0.1', '--directory', dist], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const url = await new Promise((done, fail) => {
    let seen = '';
    child.once('error', fail);
    child.once('exit', (code) => fail(new Error('python3 http.server ended: ' + code)));
    child.stdout.on('data', (chunk) => {
      seen += chunk;
      const match = /port (\d+)/.exec(seen);
      if (match !== null) done(`http://127.0.0.1:${match[1]}/`);
    });
  });
  child.removeAllListeners('exit');
  return {
    url,
    stop: () =>
      new Promise((done) => {
        child.once('exit', done);
        child.kill();
      }),
  };
}

// The native program answering the dialogue from its standard input, in a
// session of its own (no terminal), in an empty folder: its status, its
// standard output, and the table file when the name is not empty.
export async function runNative(nombre, pasos, environment = {}) {
  const folder = mkdtempSync(join(tmpdir(), 'tabrix-native-'));
  try {
    const env = { ...process.env, ...environment };
    if (!('87' in environment)) delete env['87'];
    // The dialogue without a terminal may go to either stream: only the
    // standard output's table and error line are compared.
    const child = spawn(native, [], { cwd: folder, env, detached: true, stdio: ['pipe', 'pipe', 'ignore'] });
    const out = [];
    child.stdout.on('data', (chunk) => out.push(chunk));
    child.stdin.end(`${nombre}\n${pasos}\n`);
    const status = await new Promise((done, fail) => {
      child.once('error', fail);
      child.once('close', (code) => done(code));
    });
    const files = readdirSync(folder);
    const file = nombre !== '' && files.length === 1 ? readFileSync(join(folder, files[0])) : null;
    return { status, stdout: Buffer.concat(out), files, file };
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

// Puts text into the page's terminal as a paste does: count letters a to
// z over and over, then the text after. The letters are made in the page,
// so that the test's own transfer of them does not hold the page.
export async function paste(page, count, after) {
  await page.evaluate((n, end) => {
    const alphabet = 'abcdefghijklmnopqrstuvwxyz';
    const t = alphabet.repeat(Math.ceil(n / 26)).slice(0, n) + end;
    const data = new DataTransfer();
    data.setData('text/plain', t);
    const event = new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true });
    document.querySelector('.xterm-helper-textarea').dispatchEvent(event);
  }, count, after);
}

// The error line the native program wrote, without its line end.
export function errorLine(stdout) {
  const match = /Runtime error \d{3} at [0-9A-F]{4}:[0-9A-F]{4}\./.exec(stdout.toString('latin1'));
  return match === null ? null : match[0];
}
