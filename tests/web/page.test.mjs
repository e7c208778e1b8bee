// The program in the page, used as a person uses it, against the native
// program run in the same test run.
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { after, before, describe, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { runInNewContext } from 'node:vm';

import { startServer } from '../../web/serve.mjs';

import {
  Site,
  byOtherName,
  dist,
  errorLine,
  kAskName,
  kAskSteps,
  kFinished,
  kNameLine,
  kStepsLine,
  kPhone,
  kWait,
  paste,
  runNative,
  startPythonServer,
} from './harness.mjs';

let site;
before(async () => {
  site = await Site.open();
});
after(async () => {
  await site?.close();
});


function letters(n) {
  let s = '';
  for (let i = 0; i < n; i++) s += String.fromCharCode(97 + (i % 26));
  return s;
}

function screenOf(rows, height = 25) {
  const screen = rows.slice();
  while (screen.length < height) screen.push('');
  return screen;
}

function dialogue(nombre, pasos) {
  return [kAskName, kNameLine + nombre, kAskSteps, kStepsLine + pasos, '', kFinished, '        ' + nombre];
}

// Runs the dialogue in a fresh page and takes the table offered.
async function tableFromPage(nombre, pasos, query = '') {
  return site.withPage(async (s) => {
    await s.answer(nombre, pasos);
    const end = await s.ended(60000);
    assert.equal(end.status, 0, end.state);
    assert.ok(end.offered, 'a file is offered');
    const got = await s.download();
    return { end, got, rows: await s.rows(), errors: s.errors };
  }, query);
}

describe('the dialogue', () => {
  test('rows, the file offered under its name with its size, and the screenshot', async () => {
    await site.withPage(async (s) => {
      await s.answer('TABLA.INC', '5');
      const end = await s.ended();
      const screen = await s.screen();
      assert.deepEqual(screen.rows, screenOf(dialogue('TABLA.INC', '5')));
      assert.deepEqual(screen.cursor, { row: 7, column: 0 });
      assert.equal(end.status, 0);
      assert.ok(end.offered);
      assert.equal(end.name, 'TABLA.INC');
      assert.equal(end.size, '437 bytes');
      assert.match(end.arithmetic, /software arithmetic/);
      await s.screenshot('page-after-table.png', true);
      const got = await s.download();
      assert.equal(got.name, 'TABLA.INC');
      const want = await runNative('TABLA.INC', '5');
      assert.equal(want.status, 0);
      assert.equal(got.bytes.length, 437);
      assert.ok(got.bytes.equals(want.file), 'the same bytes as the native program');
      assert.deepEqual(s.errors, []);
    });
  });

  test('Backspace, Esc and Ctrl-F recall', async () => {
    await site.withPage(async (s) => {
      await s.waitForPrompt(kNameLine);
      await s.type('xyz');
      await s.press('Escape');
      // The line erased: the program has taken the Esc as a key of its own,
      // so the next keys are not read as a sequence after it.
      await s.waitForRow(1, kNameLine.trimEnd());
      await s.type('5000Q');
      await s.press('Backspace');
      assert.equal(await s.waitForRow(1, kNameLine + '5000'), kNameLine + '5000');
      await s.press('Enter');
      await s.waitForPrompt(kStepsLine);
      // Typed over the first character, the rest recalled: 2000.
      await s.type('2');
      await s.control('f');
      assert.equal(await s.waitForRow(3, kStepsLine + '2000'), kStepsLine + '2000');
      await s.press('Enter');
      const end = await s.ended();
      assert.equal(end.status, 0, end.state);
      const got = await s.download();
      const want = await runNative('5000', '2000');
      assert.equal(got.name, '5000');
      assert.ok(got.bytes.equals(want.file));
    });
  });

  test('Ctrl-D recalls one character at a time', async () => {
    await site.withPage(async (s) => {
      await s.waitForPrompt(kNameLine);
      await s.type('256');
      await s.press('Enter');
      await s.waitForPrompt(kStepsLine);
      await s.control('d');
      await s.control('d');
      assert.equal(await s.waitForRow(3, kStepsLine + '25'), kStepsLine + '25');
      await s.press('Enter');
      const end = await s.ended();
      assert.equal(end.status, 0, end.state);
      const got = await s.download();
      assert.ok(got.bytes.equals((await runNative('256', '25')).file));
    });
  });

  // The terminal's sequences for keys without a character (cursor and
  // function keys, Delete, Ctrl with an arrow), Ctrl-Z and Alt with a
  // letter show nothing (Tab moves the focus on: 'for every hand'); Ctrl-S erases a character and Ctrl-A the line.
  test('keys without characters are ignored; Ctrl-S and Ctrl-A erase', async () => {
    await site.withPage(async (s) => {
      await s.waitForPrompt(kNameLine);
      await s.type('a');
      for (const key of ['ArrowUp', 'F1', 'Delete', 'Home', 'PageDown', 'Insert']) {
        await s.press(key);
      }
      await s.control('z');
      await s.page.keyboard.down('Control');
      await s.press('ArrowRight');
      await s.page.keyboard.up('Control');
      await s.page.keyboard.down('Alt');
      await s.press('x');
      await s.page.keyboard.up('Alt');
      await s.type('b');
      assert.equal(await s.waitForRow(1, kNameLine + 'ab'), kNameLine + 'ab');
      assert.deepEqual((await s.screen()).cursor, { row: 1, column: 15 });
      await s.type('cd');
      await s.control('s');
      assert.equal(await s.waitForRow(1, kNameLine + 'abc'), kNameLine + 'abc');
      await s.control('a');
      assert.equal(await s.waitForRow(1, kNameLine.trimEnd()), kNameLine.trimEnd());
      await s.type('ok');
      const end = await s.finishWith('5');
      assert.equal(end.name, 'ok');
    });
  });

  test('Ctrl-C shows ^C, ends with 255 and offers no file', async () => {
    await site.withPage(async (s) => {
      await s.waitForPrompt(kNameLine);
      await s.type('abc');
      await s.waitForRow(1, kNameLine + 'abc');
      await s.control('c');
      const end = await s.ended();
      assert.equal(end.status, 255);
      assert.equal(end.offered, false);
      assert.equal(end.meaning, '255: Ctrl-C, the break key');
      assert.match(end.state, /No file was written\.$/);
      const screen = await s.screen();
      assert.deepEqual(screen.rows, screenOf([kAskName, kNameLine + 'abc^C']));
      assert.deepEqual(screen.cursor, { row: 2, column: 0 });
    });
  });

  // The key comes while the program writes: the test holds the program's
  // echo of the Enter, the first thing it writes once it has the count,
  // and types Ctrl-C there. The page lets the program run 40 ms at most
  // before it pauses and takes the keys, so holding the echo longer makes
  // the program's next pause, the one of that echo, take the key, however
  // fast the machine is; the table is written after it. The program
  // finishes and closes the table, shows the empty line, then ^C; the page
  // offers the table, with the status.
  test('Ctrl-C while the table is written: the table is finished and offered, then ^C and 255', async () => {
    await site.withPage(async (s) => {
      await s.waitForPrompt(kNameLine);
      await s.type('T.INC');
      await s.press('Enter');
      await s.waitForPrompt(kStepsLine);
      await s.type('32767');
      await s.waitForRow(3, kStepsLine + '32767');
      await s.page.evaluate(() => {
        const term = window.tabrixTerminal;
        const write = term.write;
        term.write = function (data, ...rest) {
          term.write = write;
          term.input('\x03', true);
          const until = performance.now() + 100;
          while (performance.now() < until) {
            // held: longer than the program runs between its pauses
          }
          return write.call(term, data, ...rest);
        };
      });
      await s.press('Enter');
      const end = await s.ended(60000);
      assert.equal(end.status, 255, end.state);
      assert.deepEqual(await s.rows(), screenOf([kAskName, kNameLine + 'T.INC', kAskSteps, kStepsLine + '32767', '', '^C']));
      assert.ok(end.offered, end.state);
      assert.match(end.state, /completed and closed first: T\.INC/);
      assert.equal(end.tableMeaning, 'Ctrl-C, the break key');
      const got = await s.download();
      assert.ok(got.bytes.equals((await runNative('T.INC', '32767')).file), 'the whole table');
    });
  });

  test('a step count that is not a number: the error line, its status, no file', async () => {
    await site.withPage(async (s) => {
      await s.answer('X.INC', 'abc');
      const end = await s.ended();
      const want = await runNative('X.INC', 'abc');
      assert.equal(want.status, 106);
      assert.equal(end.status, 106);
      assert.equal(end.offered, false);
      assert.equal(end.meaning, '106: invalid number, the answer to ¿Pasos? is not a number');
      const rows = await s.rows();
      assert.deepEqual(rows.slice(0, 5), [kAskName, kNameLine + 'X.INC', kAskSteps, kStepsLine + 'abc', errorLine(want.stdout)]);
      assert.match(rows[4], /^Runtime error 106 at [0-9A-F]{4}:[0-9A-F]{4}\.$/);
    });
  });

  // The page's file system: / holds tmp/, home/ and dev/. A path through
  // a file is 5 there (Linux says ENOTDIR, 3).
  for (const [nombre, status, meaning] of [
    ['nodir/x.inc', 3, '003: path not found'],
    ['tmp', 5, '005: access denied'],
    ['dev/null/x.inc', 5, '005: access denied'],
  ]) {
    test(`the name ${nombre}: error ${status}, no file`, async () => {
      await site.withPage(async (s) => {
        await s.answer(nombre, '5');
        const end = await s.ended();
        assert.equal(end.status, status);
        assert.equal(end.offered, false);
        assert.ok(end.meaning.startsWith(meaning + ', '), end.meaning);
        const rows = await s.rows();
        assert.match(rows[4], new RegExp(`^Runtime error 00${status} at [0-9A-F]{4}:[0-9A-F]{4}\\.$`));
      });
    });
  }

  test('a line takes 126 characters, and the file name the first 79', async () => {
    await site.withPage(async (s) => {
      await s.waitForPrompt(kNameLine);
      const typed = letters(130);
      const kept = typed.slice(0, 126);
      await s.type(typed);
      // A Backspace after the four keys the full line refused takes the
      // 126th character: the four had gone when it came.
      await s.press('Backspace');
      await s.waitForRow(2, kept.slice(67, 125));
      assert.deepEqual((await s.screen()).cursor, { row: 2, column: 58 });
      await s.type(kept.slice(125));
      await s.waitForRow(2, kept.slice(67));
      const screen = await s.screen();
      assert.equal(screen.rows[1], kNameLine + kept.slice(0, 67));
      assert.equal(screen.rows[2], kept.slice(67));
      assert.deepEqual(screen.cursor, { row: 2, column: 59 });
      await s.press('Enter');
      await s.waitForPrompt(kStepsLine);
      await s.type('5');
      await s.press('Enter');
      const end = await s.ended();
      const rows = await s.rows();
      // The closing line names the file created: the first 79 characters.
      assert.equal(rows[7], '        ' + kept.slice(0, 72));
      assert.equal(rows[8], kept.slice(72, 79));
      assert.equal(end.name, kept.slice(0, 79));
      const got = await s.download();
      assert.equal(got.name, kept.slice(0, 79));
      assert.ok(got.bytes.equals((await runNative('TABLA.INC', '5')).file));
    });
  });

  test('a closing line of exactly 80 columns wraps at once, then ends the line', async () => {
    const nombre = letters(72);
    await site.withPage(async (s) => {
      await s.answer(nombre, '5');
      await s.ended();
      const screen = await s.screen();
      assert.deepEqual(
        screen.rows,
        screenOf([kAskName, kNameLine + nombre.slice(0, 67), nombre.slice(67), kAskSteps, kStepsLine + '5', '',
          kFinished, '        ' + nombre, '']),
      );
      assert.deepEqual(screen.cursor, { row: 9, column: 0 });
    });
  });

  test('each run starts where the cursor stands, and the screen scrolls', async () => {
    await site.withPage(async (s) => {
      const lines = [];
      for (let run = 0; run < 4; run++) {
        if (run > 0) await s.runAgain();
        await s.answer('T.INC', '5');
        const end = await s.ended();
        assert.equal(end.status, 0);
        assert.ok((await s.download()).bytes.equals((await runNative('T.INC', '5')).file));
        lines.push(...dialogue('T.INC', '5'));
      }
      lines.push('');
      const screen = await s.screen();
      assert.deepEqual(screen.rows, lines.slice(lines.length - 25));
      assert.deepEqual(screen.cursor, { row: 24, column: 0 });
      // Every run's table is kept, the first one's too.
      assert.equal((await s.ended()).tables, 4);
      assert.ok((await s.download(1)).bytes.equals((await runNative('T.INC', '5')).file));
    });
  });

  test('ñ in the name reaches the file name', async () => {
    const { end, got, rows } = await tableFromPage('AÑO.INC', '5');
    assert.equal(rows[1], kNameLine + 'AÑO.INC');
    assert.equal(rows[6], '        AÑO.INC');
    assert.equal(end.name, 'AÑO.INC');
    assert.equal(got.name, 'AÑO.INC');
    assert.ok(got.bytes.equals((await runNative('AÑO.INC', '5')).file));
  });

  test('the name is shown as text, never as markup', async () => {
    const nombre = '<img src=x onerror=alert(1)>.inc';
    const { end, got } = await tableFromPage(nombre, '2');
    assert.equal(end.name, nombre);
    assert.equal(end.markupInName, 0);
    assert.ok(got.bytes.equals((await runNative('T.INC', '2')).file));
  });

  test('an empty name writes the table into the terminal', async () => {
    await site.withPage(async (s) => {
      await s.answer('', '5');
      const end = await s.ended();
      assert.equal(end.status, 0);
      // Offered as a file would be (its download and Copy: 'a newcomer').
      assert.ok(end.offered);
      const want = await runNative('', '5');
      const lines = (await runNative('T.INC', '5')).file.toString('latin1').split('\r\n').slice(0, -1);
      // The screen shows no trailing blanks.
      const table = lines.map((line) => line.replace(/ +$/, ''));
      assert.ok(want.stdout.toString('latin1').includes(lines.join('\r\n')), 'the native program writes it too');
      const rows = await s.rows();
      assert.deepEqual(rows.slice(0, 4), [kAskName, kNameLine.trimEnd(), kAskSteps, kStepsLine + '5']);
      assert.deepEqual(rows.slice(4, 4 + table.length), table);
      assert.deepEqual(rows.slice(4 + table.length, 7 + table.length), ['', kFinished, '']);
    });
  });
});

describe('the tables', () => {
  for (const pasos of ['0', '2', '5', '27', '87', '256', '4271', '32767']) {
    test(`${pasos} steps: the same bytes as the native program`, async () => {
      const nombre = `T${pasos}.INC`;
      const { end, got } = await tableFromPage(nombre, pasos);
      const want = await runNative(nombre, pasos);
      assert.equal(want.status, 0);
      assert.equal(got.name, nombre);
      assert.equal(end.size, want.file.length.toLocaleString('en-US') + ' bytes');
      assert.equal(got.bytes.length, want.file.length);
      assert.ok(got.bytes.equals(want.file), 'byte for byte');
    });
  }

  // WebAssembly has no floating-point unit: the software arithmetic runs
  // whatever 87 says, and one step is a division by zero, as in the native
  // program's software arithmetic.
  for (const query of ['', '?87=Y', '?87=N']) {
    test(`1 step${query === '' ? '' : ' with ' + query}: 200, as the native program with 87=N`, async () => {
      await site.withPage(async (s) => {
        await s.answer('T1.INC', '1');
        const end = await s.ended();
        const want = await runNative('T1.INC', '1', { 87: 'N' });
        assert.equal(want.status, 200);
        assert.equal(end.status, 200);
        assert.equal(end.offered, false);
        assert.match(end.arithmetic, /software arithmetic/);
        // The address's variable reached the program's environment.
        const given = new URLSearchParams(query).get('87');
        if (given === null) {
          assert.match(end.variable, /^Variable 87: not in the environment/);
        } else {
          assert.equal(end.variable, `Variable 87: "${given}", from the address, read by the program.`);
        }
        const rows = await s.rows();
        assert.equal(rows[4], errorLine(want.stdout));
      }, query);
    });
  }
});

describe('the page', () => {
  test('another static server serves the same folder', async () => {
    const server = await startPythonServer();
    try {
      await site.withPage(async (s) => {
        await s.answer('T27.INC', '27');
        const end = await s.ended();
        assert.equal(end.status, 0, end.state);
        assert.equal(end.variable, 'Variable 87: "N", from the address, read by the program.');
        const got = await s.download();
        assert.ok(got.bytes.equals((await runNative('T27.INC', '27')).file));
      }, '?87=N', server.url);
    } finally {
      await server.stop();
    }
  });

  test('holds to its security policy, with no error and no failed request', async () => {
    await site.withPage(async (s) => {
      await s.answer('T.INC', '5');
      await s.ended();
      // The terminal's style rules are applied as constructed style sheets:
      // nothing is refused, nothing logged, every request answered (the
      // icon too).
      const during = await s.violations();
      assert.deepEqual(during, []);
      assert.deepEqual(s.consoleErrors, []);
      assert.deepEqual(s.failedRequests, []);
      assert.deepEqual(s.errors, []);
      const font = await s.page.evaluate(() => getComputedStyle(document.querySelector('.xterm-rows')).fontFamily);
      assert.match(font, /Mono|monospace/);

      // The page's style is in the page, so that its first paint waits for
      // no style sheet, and the policy lets it in by its hash alone.
      const styled = await s.page.evaluate(() => ({
        sheets: document.querySelectorAll('link[rel="stylesheet"]').length,
        policy: document.querySelector('meta[http-equiv="Content-Security-Policy"]').content,
      }));
      assert.equal(styled.sheets, 0);
      assert.match(styled.policy, /style-src 'self' 'sha256-[A-Za-z0-9+/]+=*';/);

      // An inline script does not run, and nothing is fetched from another
      // origin (one on this machine, had the request been made).
      const tried = await s.page.evaluate(async () => {
        const script = document.createElement('script');
        script.textContent = 'window.inlineRan = true;';
        document.body.appendChild(script);
        let fetched;
        try {
          await fetch('http://127.0.0.2:9/');
          fetched = 'fetched';
        } catch (e) {
          fetched = e.name;
        }
        return { inlineRan: window.inlineRan === true, fetched };
      });
      assert.deepEqual(tried, { inlineRan: false, fetched: 'TypeError' });
      // Each is refused by the page's own policy, and again by the server's
      // copy of it.
      const refused = new Set((await s.violations()).map((v) => v.directive));
      assert.deepEqual([...refused].sort(), ['connect-src', 'script-src-elem']);
    });
  });
});

// The screen rows from the top that hold the text, in order, as the
// program's wrap left it at the terminal's width.
function wrapped(text, columns) {
  const rows = [];
  for (let i = 0; i < text.length; i += columns) rows.push(text.slice(i, i + columns));
  return rows;
}

async function terminalColumns(s) {
  return s.page.evaluate(() => window.tabrixTerminal.cols);
}

// The element that has the focus: the terminal's is its text area.
async function focusIsOnTerminal(s) {
  return s.page.evaluate(() => document.activeElement === document.querySelector('.xterm-helper-textarea'));
}

describe('on a phone and at 200%', () => {
  test('390 by 844: the page as wide as the screen, fewer columns, every prompt whole, 25 rows', async () => {
    await site.withPage(async (s) => {
      await s.waitForPrompt(kNameLine);
      const fits = await s.page.evaluate(() => ({
        width: document.documentElement.scrollWidth,
        footer: document.querySelector('footer').getBoundingClientRect().right,
        terminal: document.querySelector('.xterm-screen').getBoundingClientRect().right,
        rows: window.tabrixTerminal.rows,
        font: window.tabrixTerminal.options.fontSize,
      }));
      assert.ok(fits.width <= kPhone.width, `page ${fits.width} wide`);
      assert.ok(fits.footer <= kPhone.width && fits.terminal <= kPhone.width, JSON.stringify(fits));
      assert.ok(fits.rows >= 25);
      assert.ok(fits.font >= 14);
      const columns = await terminalColumns(s);
      assert.ok(columns >= 30 && columns < 80, `${columns} columns`);
      const prompt = wrapped(kAskName, columns);
      assert.deepEqual((await s.rows()).slice(0, prompt.length + 1), [...prompt, kNameLine.trimEnd()]);
      await s.type('TABLA.INC');
      const end = await s.finishWith('5');
      const rows = await s.rows();
      assert.ok(rows.includes(kFinished.slice(0, columns).trimEnd()), 'the closing lines stay in view');
      await s.screenshot('page-phone.png');
      assert.ok((await s.download()).bytes.equals((await runNative('TABLA.INC', '5')).file));
      // Turned on its side, the terminal takes the room.
      await s.page.setViewport({ ...kPhone, width: kPhone.height, height: kPhone.width });
      await s.page.waitForFunction((c) => window.tabrixTerminal.cols > c, { timeout: kWait }, columns);
      assert.ok(await s.page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth));
    }, '', undefined, { phone: true });
  });

  // 200% of a window 1000 wide is 500 CSS pixels: the page shrinks the
  // terminal, and the program wraps at the new width from its next wait.
  test('a resize, as a 200% zoom makes: the terminal follows and the program wraps at the new width', async () => {
    await site.withPage(async (s) => {
      await s.waitForPrompt(kNameLine);
      assert.equal(await terminalColumns(s), 80);
      // The questions where the cursor is, as the program sends them.
      await s.page.evaluate(() => {
        const term = window.tabrixTerminal;
        const write = term.write.bind(term);
        window.cursorQuestions = 0;
        term.write = (data, done) => {
          const text = typeof data === 'string' ? data : new TextDecoder().decode(data);
          window.cursorQuestions += text.split('\x1b[6n').length - 1;
          return write(data, done);
        };
      });
      await s.page.setViewport({ width: 500, height: 760 });
      await s.page.waitForFunction(() => window.tabrixTerminal.cols < 80, { timeout: kWait });
      // The new size ends the wait for keys, as a terminal's resize does:
      // the program asks where its cursor is now, before any key.
      await s.page.waitForFunction(() => window.cursorQuestions > 0, { timeout: kWait });
      const columns = await terminalColumns(s);
      assert.ok(await s.page.evaluate(() => document.documentElement.scrollWidth <= 500));
      const nombre = letters(columns + 10);
      await s.type(nombre);
      const want = wrapped(kNameLine + nombre, columns);
      const rows = await s.waitForRows((r) => r.includes(want[want.length - 1]));
      const at = rows.indexOf(want[0]);
      assert.deepEqual(rows.slice(at, at + want.length), want);
      await s.press('Enter');
      await s.waitForPrompt(kStepsLine);
      await s.type('5');
      await s.press('Enter');
      const end = await s.ended();
      assert.equal(end.name, nombre);
    });
  });

  // Each key tapped: Esc erases, Backspace the last character, Ctrl-D and
  // Ctrl-F recall the last line, Enter ends the line, Ctrl-C breaks; the
  // focus stays on the terminal throughout.
  test('the keys for touch, by their accessible names, keep the focus on the terminal', async () => {
    const s = await site.page('', undefined, { phone: true });
    const tap = async (name) => {
      const button = await s.page.$(`::-p-aria([name="${name}"][role="button"])`);
      assert.ok(button !== null, `a button named ${name}`);
      await button.tap();
      await button.dispose();
      assert.ok(await focusIsOnTerminal(s), `the focus after ${name}`);
    };
    try {
      assert.equal(await s.page.evaluate(() => window.tabrixTerminal.options.screenReaderMode), true);
      await s.waitForPrompt(kNameLine);
      const read = await s.page.waitForFunction(
        (line) => document.querySelector('.xterm-accessibility-tree').textContent.includes(line),
        { timeout: kWait },
        kNameLine.trimEnd(),
      );
      await read.dispose();
      await s.type('xyz');
      await tap('Esc');
      await s.waitForRows((r) => r.some((row) => row === kNameLine.trimEnd()) && !r.some((row) => row.includes('xyz')));
      await s.type('2000');
      await tap('Backspace');
      assert.equal(await s.waitForRow(wrapped(kAskName, await terminalColumns(s)).length, kNameLine + '200'), kNameLine + '200');
      await tap('Enter');
      await s.waitForPrompt(kStepsLine);
      await tap('Ctrl-D');
      await tap('Ctrl-D');
      await s.waitForRows((r) => r.includes(kStepsLine + '20'));
      await tap('Ctrl-F');
      await s.waitForRows((r) => r.includes(kStepsLine + '200'));
      await tap('Enter');
      const end = await s.ended();
      assert.equal(end.status, 0, end.state);
      assert.equal(end.name, '200');
      assert.ok((await s.download()).bytes.equals((await runNative('200', '200')).file));
      await s.steady('#again');
      await s.page.tap('#again');
      await s.page.waitForFunction(() => document.body.dataset.phase === 'running');
      // Run again scrolls back to the terminal: the keys are tapped once it
      // stands still.
      await s.page.waitForFunction(() => window.scrollY === 0, { timeout: kWait });
      await s.waitForRows((r) => r.filter((row) => row === kNameLine.trimEnd()).length === 1);
      await tap('Ctrl-C');
      assert.equal((await s.ended()).status, 255);
    } finally {
      await s.close();
    }
  });
});

describe('what the page says', () => {
  // The devices of the page's file system: /dev/null keeps nothing, the
  // terminal's names show the table in the terminal, any other is refused
  // with 5, as Linux refuses a user a console not their own.
  for (const [nombre, status, said] of [
    ['/dev/null', 0, /The table went to \/dev\/null: it was discarded/],
    ['dev/null', 0, /The table went to dev\/null: it was discarded/],
    ['/dev/tty', 0, /The table was written into the terminal \(\/dev\/tty\)/],
    ['/dev/stdout', 0, /The table was written into the terminal \(\/dev\/stdout\)/],
    ['/dev/tty1', 5, /No file was written/],
    ['/dev/urandom', 5, /No file was written/],
  ]) {
    test(`the name ${nombre}: status ${status}, and where the table went`, async () => {
      await site.withPage(async (s) => {
        await s.answer(nombre, '5');
        const end = await s.ended();
        assert.equal(end.status, status, end.state);
        assert.equal(end.offered, false);
        assert.match(end.state, said);
        assert.deepEqual(s.consoleErrors, []);
        const rows = await s.rows();
        const shown = rows.includes('    Retlw 0x80  ; *** Mitad de la tabla   ;   Paso=2');
        assert.equal(shown, said.source.includes('terminal'), 'the table in the terminal');
      });
    });
  }

  test('a failure after the start is reported, and Run again starts a fresh run', async () => {
    await site.withPage(async (s) => {
      await s.waitForPrompt(kNameLine);
      // The terminal fails the program's next write (its echo of a key).
      await s.page.evaluate(() => {
        const term = window.tabrixTerminal;
        const write = term.write;
        term.write = function () {
          term.write = write;
          throw new Error('the terminal broke');
        };
      });
      await s.type('a');
      const failed = await s.ended(kWait, 'failed');
      assert.match(failed.state, /^The program failed after it started\. /);
      // The error's own text is a detail behind the page's words.
      assert.match(await s.page.$eval('#notice details p', (e) => e.textContent), /the terminal broke/);
      await s.runAgain();
      await s.answer('T.INC', '5');
      const end = await s.ended();
      assert.equal(end.status, 0, end.state);
      assert.ok((await s.download()).bytes.equals((await runNative('T.INC', '5')).file));
    });
  });
});

describe('every table kept', () => {
  test('a stray Enter after the end loses nothing; keys typed at once after Run again reach the new run', async () => {
    await site.withPage(async (s) => {
      await s.answer('T1.INC', '5');
      const first = await s.ended();
      assert.equal(first.againFocused, false);
      // The focus went to the table made, where an Enter does nothing.
      assert.ok(await s.page.evaluate(() => document.activeElement === document.querySelector('#tables .table .head')));
      await s.press('Enter');
      // The key is handled in its own event, which has run once a frame is
      // drawn after it: what it could have started has started by then.
      await s.page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
      const after = await s.ended();
      assert.equal(after.tables, 1);
      assert.equal(await s.page.evaluate(() => document.body.dataset.run), '1');
      // Run again, and at once the whole dialogue, without waiting for the
      // program.
      await s.steady('#again');
      await s.page.click('#again');
      await s.page.focus('.xterm-helper-textarea');
      await s.type('T2.INC\r27\r');
      const second = await s.ended();
      assert.equal(second.status, 0, second.state);
      assert.equal(second.name, 'T2.INC');
      assert.equal(second.tables, 2);
      assert.ok((await s.download(1)).bytes.equals((await runNative('T1.INC', '5')).file));
      assert.ok((await s.download(2)).bytes.equals((await runNative('T2.INC', '27')).file));
    });
  });
});

describe('a look before taking', () => {
  // The preview's first rows, the plot's curve and its middle row, and the
  // text copied with its CR LF, for a short table and the longest.
  for (const pasos of ['5', '32767']) {
    test(`${pasos} steps: preview, plot and Copy`, async () => {
      await site.withPage(async (s) => {
        const context = s.page.browserContext();
        await context.overridePermissions(site.url, ['clipboard-read', 'clipboard-write', 'clipboard-sanitized-write']);
        await s.answer('T.INC', pasos);
        const end = await s.ended(60000);
        assert.equal(end.status, 0, end.state);
        const want = (await runNative('T.INC', pasos)).file;
        const lines = want.toString('latin1').split('\r\n').slice(0, -1);
        const shown = await s.page.evaluate(() => {
          const item = document.querySelector('#tables .table');
          const preview = item.querySelector('.preview');
          const plot = item.querySelector('svg.plot');
          const mark = plot.querySelector('.middle-point');
          return {
            preview: preview.textContent.split('\n'),
            scrolls: getComputedStyle(preview).overflowY,
            caption: item.querySelector('.preview-caption').textContent,
            points: plot.querySelector('.curve').getAttribute('points').split(' ').length,
            mark: mark === null ? null : Number(mark.getAttribute('cy')),
            top: Number(plot.querySelector('.axis').getAttribute('y1')),
            bottom: Number(plot.querySelector('.axis').getAttribute('y2')),
          };
        });
        const rows = Number(pasos);
        assert.deepEqual(shown.preview, lines.slice(0, Math.min(100, lines.length)));
        assert.equal(shown.scrolls, 'auto');
        assert.equal(
          shown.caption,
          lines.length <= 100 ? `Its ${lines.length} lines:` : `Its first 100 of ${lines.length.toLocaleString('en-US')} lines:`,
        );
        assert.ok(shown.points === rows || (rows > 600 && shown.points <= 2 * 600), `${shown.points} points`);
        // The middle row is 0x80, half way up the plot.
        const half = shown.bottom - (0x80 * (shown.bottom - shown.top)) / 255;
        assert.ok(Math.abs(shown.mark - half) < 0.5, `the middle row at ${shown.mark}`);
        const named = [];
        const walk = (node) => {
          if (/^(img|image)$/.test(node.role) && node.name.includes('plot')) named.push(node.name);
          for (const child of node.children || []) walk(child);
        };
        walk(await s.page.accessibility.snapshot());
        assert.deepEqual(named.length, 1, 'the plot by its accessible name');
        await s.steady('#tables .table .copy');
        await s.page.click('#tables .table .copy');
        await s.page.waitForFunction(() => document.querySelector('#tables .table .copied').textContent !== '');
        const copied = await s.page.evaluate(() => navigator.clipboard.readText());
        assert.equal(copied, want.toString('latin1'));
      });
    });
  }
});

describe('under input', () => {
  // 4 MB pasted into the name: the line keeps 126 characters, the name the
  // first 79, as the native program does with the same line; the page
  // keeps answering while the keys are taken.
  test('a paste of 4 MB: the same outcome as the native program, the page answering meanwhile', async () => {
    await site.withPage(async (s) => {
      await s.waitForPrompt(kNameLine);
      const nombre = letters(4 * 1024 * 1024);
      await paste(s.page, nombre.length, '\r5\r');
      let slowest = 0;
      let phase = 'running';
      const deadline = Date.now() + 3 * kWait;
      while (phase === 'running' && Date.now() < deadline) {
        const start = Date.now();
        phase = await s.page.evaluate(() => document.body.dataset.phase);
        slowest = Math.max(slowest, Date.now() - start);
        await sleep(50);
      }
      const end = await s.ended();
      const want = await runNative(nombre, '5');
      assert.equal(want.status, 0);
      assert.equal(end.status, 0, end.state);
      assert.deepEqual([end.name], want.files);
      assert.ok((await s.download()).bytes.equals(want.file));
      // Generous: the page answers in well under this even on a slow machine.
      assert.ok(slowest < 5000, `the page took ${slowest} ms to answer`);
    });
  });

  // A Ctrl-C in a paste is the break key: the keys typed before the paste
  // reach the program, the paste's own do not, as when the page took the
  // whole paste in its event.
  test('a paste of 4 MB with a Ctrl-C in it: the keys typed before it, then ^C and 255', async () => {
    await site.withPage(async (s) => {
      await s.waitForPrompt(kNameLine);
      await s.type('AB');
      await s.waitForRow(1, kNameLine + 'AB');
      await paste(s.page, 4 * 1024 * 1024, '\x03zz\r5\r');
      const end = await s.ended();
      assert.equal(end.status, 255, end.state);
      assert.deepEqual(await s.rows(), screenOf([kAskName, kNameLine + 'AB^C']));
    });
  });
});

// What a newcomer meets, on a phone upright and on its side and on a
// desktop, with the browser's language English or Spanish: the page's own
// words follow it, the program's dialogue stays as it is.
const kViews = [
  { name: '390 by 844', width: 390, height: 844, touch: true },
  { name: '844 by 390', width: 844, height: 390, touch: true },
  { name: '1280 by 800', width: 1280, height: 800, touch: false },
];
const kLanguages = [
  {
    language: 'en-US,en',
    lang: 'en',
    overHttp: 'This page must be served over HTTP',
    running: 'Running: answer in the terminal.',
    made: 'Tables made in this page',
    keys: ['Esc', 'Backspace', 'Ctrl-C', 'Ctrl-D', 'Ctrl-F', 'Enter'],
    notANumber: '106: invalid number, the answer to ¿Pasos? is not a number',
    glossName: /^Choose a file name, valid for DOS/,
    glossSteps: /^Choose how many steps to use/,
    tap: 'Tap the terminal to type.',
    download: (name, size) => `Download ${name}, ${size.toLocaleString('en-US')} bytes`,
    useIt: 'Use it',
    facts: (rows) => [`Rows: ${rows}.`, `Program memory: ${rows} words for the table, one Retlw a row.`],
    reaches: /^A W index reaches every row: yes/,
    boundary: /must not cross a 256-word boundary/,
    copied: /^ Copied, /,
  },
  {
    language: 'es-ES,es',
    lang: 'es',
    overHttp: 'Esta página se tiene que servir por HTTP',
    running: 'En marcha: conteste en el terminal.',
    made: 'Tablas hechas en esta página',
    keys: ['Esc', 'Retroceso', 'Ctrl-C', 'Ctrl-D', 'Ctrl-F', 'Intro'],
    notANumber: '106: número no válido, la respuesta a ¿Pasos? no es un número',
    glossName: /^Un nombre de archivo válido para DOS/,
    glossSteps: /^Cuántos pasos usar/,
    tap: 'Toque el terminal para escribir.',
    download: (name, size) => `Descargar ${name}, ${size.toLocaleString('es-ES')} bytes`,
    useIt: 'Cómo usarla',
    facts: (rows) => [`Filas: ${rows}.`, `Memoria de programa: ${rows} palabras para la tabla, un Retlw por fila.`],
    reaches: /^Un índice en W llega a todas las filas: sí/,
    boundary: /no deben cruzar un límite de 256 palabras/,
    copied: /^ Copiada, /,
  },
];

// The routine of an example, as the file marks it, the table it includes
// named.
function routineIn(file, name) {
  const lines = readFileSync(new URL(`../../examples/${file}`, import.meta.url), 'latin1').split('\n');
  const begins = lines.indexOf('; ---- routine begins');
  const ends = lines.indexOf('; ---- routine ends');
  assert.ok(begins >= 0 && ends > begins, `${file} marks its routine`);
  const routine = lines.slice(begins + 1, ends).join('\n');
  assert.match(routine, /^\s*#include "TABLA\.INC"/m);
  return routine.replace('"TABLA.INC"', `"${name}"`);
}

// Whether the element's box lies wholly in the window.
async function inView(s, selector) {
  return s.page.evaluate((sel) => {
    const r = document.querySelector(sel).getBoundingClientRect();
    return r.width > 0 && r.top >= 0 && r.left >= 0 && r.bottom <= window.innerHeight + 0.5 && r.right <= window.innerWidth + 0.5;
  }, selector);
}

// Whether the cursor's cell of the terminal lies wholly in the window.
async function cursorInView(s) {
  return s.page.evaluate(() => {
    const term = window.tabrixTerminal;
    const screen = document.querySelector('.xterm-screen').getBoundingClientRect();
    const height = screen.height / term.rows;
    const width = screen.width / term.cols;
    const top = screen.top + term.buffer.active.cursorY * height;
    const left = screen.left + term.buffer.active.cursorX * width;
    return top >= 0 && top + height <= window.innerHeight && left >= 0 && left + width <= window.innerWidth;
  });
}

describe('a newcomer', () => {
  for (const view of kViews) {
    for (const words of kLanguages) {
      const how = { view, language: words.language };
      const where = `${view.name}, ${words.lang}`;

      test(`${where}: opened from the disk, the top says to serve it over HTTP, and how`, async () => {
        await site.withPage(async (s) => {
          const said = await s.page.evaluate(() => ({
            lang: document.documentElement.lang,
            title: document.querySelector('#over-http h2').textContent,
            commands: [...document.querySelectorAll('#over-http code')].map((c) => c.textContent),
            terminal: document.querySelector('#terminal').getBoundingClientRect().height,
          }));
          assert.deepEqual(said, { lang: words.lang, title: words.overHttp, commands: ['make serve-web', 'python3 -m http.server'], terminal: 0 });
          for (const part of ['#over-http h2', '#over-http pre']) assert.ok(await inView(s, part), `${part} in view`);
        }, '', undefined, { ...how, file: true });
      });

      test(`${where}: the questions glossed beside the terminal, the tap hint for a finger, the manual linked`, async () => {
        await site.withPage(async (s) => {
          await s.waitForPrompt(kNameLine);
          const guide = await s.page.evaluate(() => {
            const shown = (e) => e.getClientRects().length > 0;
            return {
              asked: [...document.querySelectorAll('#gloss dt')].map((e) => [...e.children].map((c) => c.textContent)),
              glossed: [...document.querySelectorAll('#gloss dd')].map((e) => e.textContent),
              tap: shown(document.getElementById('tap')) ? document.getElementById('tap').textContent : null,
            };
          });
          // Each gloss names the program's own question.
          assert.deepEqual(guide.asked, [[kAskName, kNameLine.trimEnd()], [kAskSteps, kStepsLine.trimEnd()]]);
          assert.match(guide.glossed[0], words.glossName);
          assert.match(guide.glossed[1], words.glossSteps);
          assert.equal(guide.tap, view.touch ? words.tap : null);
          // Beside the terminal: to its right where the window is wide,
          // else right below it and its keys.
          const boxes = await s.page.evaluate(() => {
            const box = (sel) => document.querySelector(sel).getBoundingClientRect().toJSON();
            return { terminal: box('#terminal'), keys: box('#keys'), guide: box('#guide') };
          });
          if (view.width >= 1100) {
            assert.ok(boxes.guide.left >= boxes.terminal.right && boxes.guide.top < boxes.terminal.bottom, JSON.stringify(boxes));
          } else {
            const above = Math.max(boxes.terminal.bottom, boxes.keys.bottom);
            assert.ok(boxes.guide.top >= above && boxes.guide.top - above < 20, JSON.stringify(boxes));
          }
          await Promise.all([s.page.waitForNavigation(), s.page.click('#manual')]);
          const manual = await s.page.evaluate(() => ({
            url: window.location.pathname,
            sections: [...document.querySelectorAll('h2')].map((h) => h.textContent.trim()),
            name: document.body.textContent.replace(/\s+/g, ' ').includes('tabrix - write a cosine lookup table as PIC assembler source'),
          }));
          assert.equal(manual.url, '/manual.html');
          assert.ok(manual.name, 'the manual names the program');
          for (const section of ['NAME', 'SYNOPSIS', 'DESCRIPTION', 'EXIT STATUS']) assert.ok(manual.sections.includes(section), section);
          assert.deepEqual(s.failedRequests, []);
        }, '', undefined, how);
      });

      test(`${where}: the page's words in the browser's language, the dialogue as it is`, async () => {
        await site.withPage(async (s) => {
          const said = await s.page.evaluate(() => ({
            lang: document.documentElement.lang,
            state: document.getElementById('state').textContent,
            made: document.getElementById('made-title').textContent,
            keys: [...document.querySelectorAll('#keys button')].map((b) => b.textContent),
          }));
          assert.deepEqual(said, { lang: words.lang, state: words.running, made: words.made, keys: words.keys });
          await s.answer('X.INC', 'abc');
          const end = await s.ended();
          assert.equal(end.status, 106);
          assert.equal(end.meaning, words.notANumber);
          assert.deepEqual((await s.rows()).slice(0, 1), [wrapped(kAskName, await terminalColumns(s))[0]]);
        }, '', undefined, how);
      });

      test(`${where}: the live prompt in view at each question, and again after a table`, async () => {
        await site.withPage(async (s) => {
          await s.waitForPrompt(kNameLine);
          assert.ok(await cursorInView(s), 'at ¿Nombre?');
          await s.type('T.INC');
          await s.press('Enter');
          await s.waitForPrompt(kStepsLine);
          assert.ok(await cursorInView(s), 'at ¿Pasos?');
          await s.type('5');
          await s.press('Enter');
          await s.ended();
          // The table was brought into view; Run again brings the prompt back.
          await s.steady('#again');
          if (view.touch) await s.page.tap('#again');
          else await s.page.click('#again');
          await s.page.waitForFunction(() => document.body.dataset.phase === 'running', { timeout: kWait });
          // The first run's line holds its answer; the new one is bare.
          await s.waitForRows((r) => r.includes(kNameLine.trimEnd()));
          await s.page.waitForFunction(() => window.scrollY === 0, { timeout: kWait });
          assert.ok(await cursorInView(s), 'at ¿Nombre? again');
        }, '', undefined, { ...how, reducedMotion: true });
      });

      // Half the runs ask for less motion: the table is in view the moment
      // it is made; the others see it scrolled to, smoothly.
      const reducedMotion = words.lang === 'es';
      test(`${where}: a table labelled, brought into view ${reducedMotion ? 'at once' : 'smoothly'}, plotted legibly, previewed in whole lines, and Use it`, async () => {
        await site.withPage(async (s) => {
          await s.page.evaluate(() => {
            // Whether the new table is in view as the run ends.
            new MutationObserver(() => {
              if (document.body.dataset.phase !== 'ended') return;
              const r = document.querySelector('#tables .table .figure').getBoundingClientRect();
              window.inViewAtEnd = r.top >= 0 && r.bottom <= window.innerHeight;
            }).observe(document.body, { attributes: true, attributeFilter: ['data-phase'] });
          });
          await s.answer('T.INC', '27');
          const end = await s.ended();
          assert.equal(end.status, 0, end.state);
          const want = (await runNative('T.INC', '27')).file;
          const label = await s.page.$eval('#tables .table a.download', (a) => a.textContent);
          assert.equal(label, words.download('T.INC', want.length));
          assert.equal(await s.page.evaluate(() => window.inViewAtEnd), reducedMotion);
          await s.page.waitForFunction(() => {
            const r = document.querySelector('#tables .table .figure').getBoundingClientRect();
            return r.top >= 0 && r.bottom <= window.innerHeight;
          }, { timeout: kWait });

          const labels = await s.page.$$eval('#tables .table .figure .label', (all) =>
            all.map((l) => ({ text: l.textContent, size: parseFloat(getComputedStyle(l).fontSize), height: l.getBoundingClientRect().height })));
          assert.equal(labels.length, 4);
          for (const l of labels) assert.ok(l.size >= 12 && l.height >= 12, JSON.stringify(l));

          // The preview's box: a whole number of rows, no line cut at its
          // side, and the last line whole once it is scrolled to.
          const preview = await s.page.evaluate(async () => {
            const box = document.querySelector('#tables .table .preview');
            const row = parseFloat(getComputedStyle(box).lineHeight);
            const lines = box.querySelectorAll('.line');
            box.scrollTop = box.scrollHeight;
            // Until the snap to a line's start has settled: the same place
            // in three frames in a row.
            const until = performance.now() + 10000;
            for (let last = -1, same = 0; same < 3 && performance.now() < until; ) {
              await new Promise((done) => requestAnimationFrame(done));
              if (box.scrollTop === last) same += 1;
              else [last, same] = [box.scrollTop, 0];
            }
            const inner = box.getBoundingClientRect();
            const last = lines[lines.length - 1].getBoundingClientRect();
            const top = inner.top + box.clientTop;
            return {
              rows: box.clientHeight / row,
              sideways: box.scrollWidth - box.clientWidth,
              scrolled: box.scrollTop,
              lastTop: last.top - top,
              lastBottom: top + box.clientHeight - last.bottom,
              row,
            };
          });
          assert.ok(Math.abs(preview.rows - Math.round(preview.rows)) < 0.01, JSON.stringify(preview));
          assert.ok(preview.sideways <= 0, JSON.stringify(preview));
          assert.ok(preview.scrolled > 0 && Math.abs(preview.lastBottom) < 1 && preview.lastTop >= 0, JSON.stringify(preview));

          // Use it: 27 rows, the short form's routine, as the example has it.
          await s.steady('#tables .table .use summary');
          await s.page.click('#tables .table .use summary');
          await s.page.waitForFunction(() => document.querySelector('#tables .table .routine').textContent !== '', { timeout: kWait });
          const use = await s.page.evaluate(() => {
            const item = document.querySelector('#tables .table .use');
            return {
              summary: item.querySelector('summary').textContent,
              facts: [...item.querySelectorAll('.facts li')].map((li) => li.textContent),
              routine: item.querySelector('.routine').textContent,
              shown: item.querySelector('.routine').getClientRects().length > 0,
            };
          });
          assert.equal(use.summary, words.useIt);
          assert.deepEqual(use.facts.slice(0, 2), words.facts(27));
          assert.match(use.facts[2], words.reaches);
          assert.match(use.facts[3], words.boundary);
          assert.ok(use.shown);
          assert.equal(use.routine, routineIn('pic16-short.asm', 'T.INC'));
        }, '', undefined, { ...how, reducedMotion });
      });

      test(`${where}: a table written into the terminal is downloaded and copied as a file`, async () => {
        await site.withPage(async (s) => {
          await s.page.browserContext().overridePermissions(site.url, ['clipboard-read', 'clipboard-write', 'clipboard-sanitized-write']);
          await s.answer('', '5');
          const end = await s.ended();
          assert.equal(end.status, 0, end.state);
          const want = (await runNative('TABLA.INC', '5')).file;
          const got = await s.download();
          assert.equal(got.name, 'TABLA.INC');
          assert.ok(got.bytes.equals(want), 'the bytes the file would have');
          await s.steady('#tables .table .copy');
          await s.page.click('#tables .table .copy');
          await s.page.waitForFunction(() => document.querySelector('#tables .table .copied').textContent !== '');
          assert.match(await s.page.$eval('#tables .table .copied', (e) => e.textContent), words.copied);
          assert.equal(await s.page.evaluate(() => navigator.clipboard.readText()), want.toString('latin1'));
        }, '', undefined, how);
      });

      test(`${where}: each key for touch at least 44 by 44`, async () => {
        await site.withPage(async (s) => {
          const sizes = await s.page.$$eval('#keys button', (all) =>
            all.map((b) => ({ name: b.textContent, ...b.getBoundingClientRect().toJSON() })));
          assert.equal(sizes.length, 6);
          for (const key of sizes) assert.ok(key.width >= 44 && key.height >= 44, JSON.stringify(key));
        }, '', undefined, how);
      });
    }
  }

  // The routine for each size of table, at the limits of each form: 256
  // rows for an index in W, and for the others the most rows each example
  // says it holds.
  const most = (file) => Number(/may have up to (\d+) rows/.exec(readFileSync(new URL(`../../examples/${file}`, import.meta.url), 'latin1'))[1]);
  const longMost = most('pic16-long.asm');
  const enhancedMost = most('pic16e-long.asm');
  const pic18Most = most('pic18.asm');
  // The first family, in the picker's order, whose form holds the table.
  const kFiles = { 'pic16 short': 'pic16-short.asm', 'pic16 long': 'pic16-long.asm', 'pic16e long': 'pic16e-long.asm', 'pic18 pic18': 'pic18.asm' };
  for (const [pasos, family, form, reaches] of [
    ['256', 'pic16', 'short', true],
    ['257', 'pic16', 'long', false],
    [String(longMost), 'pic16', 'long', false],
    [String(longMost + 1), 'pic16e', 'long', false],
    [String(enhancedMost), 'pic16e', 'long', false],
    [String(enhancedMost + 1), 'pic18', 'pic18', false],
    [String(pic18Most), 'pic18', 'pic18', false],
    [String(pic18Most + 1), null, null, false],
    ['0', null, null, false],
  ]) {
    test(`Use it for ${pasos} rows: ${form === null ? 'no routine' : 'the ' + family + ' ' + form + ' routine'}`, async () => {
      await site.withPage(async (s) => {
        await s.answer('T.INC', pasos);
        assert.equal((await s.ended(60000)).status, 0);
        await s.steady('#tables .table .use summary');
        await s.page.click('#tables .table .use summary');
        const use = await s.page.evaluate(() => {
          const item = document.querySelector('#tables .table .use');
          return {
            family: item.dataset.family || null,
            form: item.dataset.form || null,
            facts: [...item.querySelectorAll('.facts li')].map((li) => li.textContent),
          };
        });
        assert.equal(use.family, family);
        assert.equal(use.form, form);
        assert.equal(use.facts[0], `Rows: ${Number(pasos).toLocaleString('en-US')}.`);
        if (form === null) {
          assert.equal(use.facts.length, 2);
          assert.match(use.facts[1], pasos === '0' ? /no rows/ : /fit neither a PIC16F877A .* nor a PIC18F452/);
          return;
        }
        const file = kFiles[`${family} ${form}`];
        await s.page.waitForFunction(() => document.querySelector('#tables .table .routine').textContent !== '', { timeout: kWait });
        assert.equal(await s.page.$eval('#tables .table .routine', (e) => e.textContent), routineIn(file, 'T.INC'));
        assert.match(use.facts[1], form === 'pic18' ? /\(\d[\d,]* bytes\)/ : /words for the table/);
        assert.match(use.facts[2], reaches ? /: yes,/ : /: no,/);
      });
    });
  }

  // The page keeps the newest 20 tables, 8 MB of them at most, and says
  // when it let older ones go.
  test('the newest tables kept, up to a count and a size, and the page says so', async () => {
    await site.withPage(async (s) => {
      let runs = 0;
      const runOf = async (nombre, pasos) => {
        runs += 1;
        if (runs > 1) await s.page.click('#again');
        await s.page.focus('.xterm-helper-textarea');
        await s.type(`${nombre}\r${pasos}\r`);
        const end = await s.ended(60000);
        assert.equal(end.status, 0, end.state);
        return end;
      };
      const kept = () => s.page.evaluate(() => ({
        runs: [...document.querySelectorAll('#tables .table')].map((t) => Number(t.dataset.run)),
        letGo: document.querySelector('#let-go:not([hidden])')?.textContent ?? null,
      }));
      await s.waitForPrompt(kNameLine);
      for (let n = 1; n <= 20; n++) await runOf(`S${n}.INC`, '2');
      assert.deepEqual(await kept(), { runs: Array.from({ length: 20 }, (_, i) => 20 - i), letGo: null });
      await runOf('S21.INC', '2');
      let now = await kept();
      assert.deepEqual(now.runs, Array.from({ length: 20 }, (_, i) => 21 - i));
      assert.equal(now.letGo, 'One older table was let go, to keep the memory the page takes bounded.');
      // Tables of 32767 rows, 1,037,735 bytes each: eight fit in 8 MB.
      for (let n = 22; n <= 30; n++) await runOf(`L${n}.INC`, '32767');
      now = await kept();
      assert.deepEqual(now.runs, [30, 29, 28, 27, 26, 25, 24, 23]);
      assert.equal(now.letGo, '22 older tables were let go, to keep the memory the page takes bounded.');
      // The newest is whole.
      assert.ok((await s.download(30)).bytes.equals((await runNative('L30.INC', '32767')).file));
    }, '', undefined, { reducedMotion: true });
  });
});

// The page's own words in each language, as words.js has them.
const kWords = (() => {
  const context = { window: {}, navigator: { languages: ['en'] } };
  runInNewContext(readFileSync(new URL('../../web/words.js', import.meta.url), 'utf8'), context);
  return context.window.tabrixLanguages;
})();

// Every text of the page's own that is not the same in both languages: none
// of the other language's may show.
function textsOf(words, other) {
  const texts = [];
  const walk = (value, otherValue) => {
    if (typeof value === 'string' && value !== otherValue && value.length > 3) texts.push(value);
    else if (value !== null && typeof value === 'object') for (const k of Object.keys(value)) walk(value[k], otherValue?.[k]);
  };
  for (const key of Object.keys(words)) if (key !== 'lang') walk(words[key], other[key]);
  return texts;
}

// The page's text as a reader meets it: what is shown and every name.
async function everyText(s) {
  return s.page.evaluate(() => {
    const names = [...document.querySelectorAll('[aria-label]')].map((e) => e.getAttribute('aria-label'));
    return [document.title, document.body.innerText, ...names].join('\n');
  });
}

// For a finger in Spanish and for the keyboard alone in English.
const kHands = [
  { name: '390 by 844, touch, es', view: { width: 390, height: 844, touch: true }, language: 'es-ES,es', lang: 'es' },
  { name: '1280 by 800, keyboard, en', view: { width: 1280, height: 800, touch: false }, language: 'en-US,en', lang: 'en' },
];

describe('for every hand', () => {
  for (const hand of kHands) {
    const words = kWords[hand.lang];
    const how = { view: hand.view, language: hand.language, reducedMotion: true };

    // Tab leaves the terminal as it leaves any control, Shift+Tab comes back
    // into it; the terminal shows its focus; the focus goes to the table
    // made; the status comes once, whole, after the program's last line;
    // the output is read as whole lines, whatever the terminal's width.
    test(`${hand.name}: Tab into and out of the terminal, the focus after a table, the lines and the status told`, async () => {
      await site.withPage(async (s) => {
        await s.waitForPrompt(kNameLine);
        const focus = () =>
          s.page.evaluate(() => ({
            terminal: document.activeElement === document.querySelector('.xterm-helper-textarea'),
            outline: getComputedStyle(document.getElementById('terminal')).outlineStyle,
            name: document.activeElement.getAttribute('aria-label') ?? document.activeElement.textContent,
          }));
        // From nowhere, by the keyboard alone, into the terminal.
        await s.page.evaluate(() => document.activeElement.blur());
        let presses = 0;
        while (!(await focus()).terminal && presses < 10) {
          await s.press('Tab');
          presses += 1;
        }
        const inside = await focus();
        assert.ok(inside.terminal, `the terminal reached by Tab (${presses} presses)`);
        assert.notEqual(inside.outline, 'none');
        assert.equal(inside.name, words.terminalInput);
        await s.press('Tab');
        const out = await focus();
        assert.equal(out.terminal, false);
        assert.equal(out.outline, 'none');
        await s.page.keyboard.down('Shift');
        await s.press('Tab');
        await s.page.keyboard.up('Shift');
        assert.ok((await focus()).terminal, 'back by Shift+Tab');
        // The order of what reaches a screen reader.
        await s.page.evaluate(() => {
          window.told = [];
          const note = (what) => () => window.told.push(what);
          new MutationObserver(note('line')).observe(document.getElementById('said'), { childList: true });
          new MutationObserver(note('status')).observe(document.getElementById('state'), { childList: true, characterData: true, subtree: true });
        });
        await s.type('T.INC');
        const end = await s.finishWith('5');
        const after = await s.page.evaluate(() => ({
          head: document.activeElement === document.querySelector('#tables .table .head'),
          lines: [...document.getElementById('said').children].map((p) => p.textContent),
          told: window.told,
        }));
        assert.ok(after.head, 'the focus on the table made');
        assert.deepEqual(after.lines, [kAskName, kNameLine + 'T.INC', kAskSteps, kStepsLine + '5', kFinished.trimEnd(), '        T.INC']);
        assert.deepEqual(after.told.slice(-2), ['line', 'status'], 'the status after the last line, once');
        assert.equal(after.told.filter((t) => t === 'status').length, 1);
        assert.match(end.state, new RegExp(words.tableFirst('T.INC').replace(/[.*+?^${}()|[\]\\]/g, '\\$&')));
      }, '', undefined, how);
    });

    // Opened by a name that is not localhost, over plain http, the page
    // has no clipboard interface: Copy takes the browser's copy command,
    // and where that copies nothing either, the text is left selected with
    // the words to copy it by hand.
    test(`${hand.name}: Copy without the clipboard interface, and by hand where nothing copies`, async () => {
      const want = (await runNative('T.INC', '5')).file.toString('latin1');
      await site.withPage(async (s) => {
        assert.deepEqual(await s.page.evaluate(() => [window.isSecureContext, navigator.clipboard === undefined]), [false, true]);
        await s.answer('T.INC', '5');
        assert.equal((await s.ended()).status, 0);
        const copy = async () => {
          await s.steady('#tables .table .copy');
          await s.page.evaluate(() => (document.querySelector('#tables .table .copied').textContent = ''));
          if (hand.view.touch) await s.page.tap('#tables .table .copy');
          else await s.page.click('#tables .table .copy');
          await s.page.waitForFunction(() => document.querySelector('#tables .table .copied').textContent !== '', { timeout: kWait });
          return s.page.$eval('#tables .table .copied', (e) => e.textContent);
        };
        assert.equal(await copy(), words.copied('437'));
        // What the browser's clipboard holds, read in a page that may.
        const reader = await site.browser.newPage();
        try {
          await reader.browserContext().overridePermissions(site.url, ['clipboard-read', 'clipboard-write']);
          await reader.goto(site.url + 'favicon.svg');
          await reader.bringToFront();
          assert.equal(await reader.evaluate(() => navigator.clipboard.readText()), want);
        } finally {
          await reader.close();
        }
        await s.page.bringToFront();
        await s.page.evaluate(() => (document.execCommand = () => false));
        // Nothing copied: what the clipboard held stays.
        assert.equal(await copy(), words.copyByHand(hand.view.touch));
        const box = await s.page.$eval('#tables .table .by-hand', (e) => ({
          text: e.value,
          selected: [e.selectionStart, e.selectionEnd],
          focused: document.activeElement === e,
        }));
        // A text box holds its lines with LF: a copy by hand has LF line ends.
        const shown = want.replace(/\r\n/g, '\n');
        assert.deepEqual(box, { text: shown, selected: [0, shown.length], focused: true });
      }, '', byOtherName(site.url), how);
    });

    // Use it: the routine of the family picked, the table's own name in
    // its include line; a family whose example the site lacks says so.
    test(`${hand.name}: Use it for the family picked, with the table's name in its include line`, async () => {
      await site.withPage(async (s) => {
        await s.answer('SENO.INC', '27');
        assert.equal((await s.ended()).status, 0);
        await s.steady('#tables .table .use summary');
        await s.page.click('#tables .table .use summary');
        const families = await s.page.$$eval('#tables .table .use select option', (all) => all.map((o) => [o.value, o.textContent]));
        assert.deepEqual(families, Object.entries(words.families));
        const files = { pic16: 'pic16-short.asm', pic16e: 'pic16e-short.asm', pic18: 'pic18.asm' };
        for (const [family] of families) {
          await s.page.select('#tables .table .use select', family);
          const file = files[family];
          const there = existsSync(new URL(`../../examples/${file}`, import.meta.url));
          const routine = await s.page.waitForFunction(
            () => document.querySelector('#tables .table .routine').textContent !== '' && document.querySelector('#tables .table .routine').textContent,
            { timeout: kWait },
          );
          const text = await routine.jsonValue();
          await routine.dispose();
          assert.equal(text, there ? routineIn(file, 'SENO.INC') : words.routineMissing(`examples/${file}`, false), family);
          const box = await s.page.$eval('#tables .table .routine', (e) => ({ sideways: e.scrollWidth - e.clientWidth, name: e.getAttribute('aria-label') }));
          assert.ok(box.sideways <= 0, `the routine wraps: ${box.sideways}`);
          assert.equal(box.name, words.routineOf(`examples/${file}`));
        }
      }, '', undefined, how);
    });

    // No violation, on the page with a table and its Use it open, and on
    // the manual; the manual in its language, with its way back.
    test(`${hand.name}: no accessibility violation on the page and the manual`, async () => {
      await site.withPage(async (s) => {
        await s.answer('T.INC', '27');
        assert.equal((await s.ended()).status, 0);
        await s.steady('#tables .table .use summary');
        await s.page.click('#tables .table .use summary');
        await s.page.waitForFunction(() => document.querySelector('#tables .table .routine').textContent !== '', { timeout: kWait });
        assert.deepEqual(await s.axe(), []);
        await s.page.goto(site.url + 'manual.html');
        assert.deepEqual(await s.axe(), []);
        const manual = await s.page.evaluate(() => ({
          lang: document.documentElement.lang,
          main: document.querySelectorAll('main').length,
          back: document.querySelector('nav a').getAttribute('href'),
        }));
        assert.deepEqual(manual, { lang: 'en', main: 1, back: './' });
        assert.deepEqual(s.failedRequests, []);
      }, '', undefined, { ...how, axe: true });
    });

    // The server stops while the page is open: Run again still runs the
    // program, compiled when the page loaded; a routine not yet read says
    // the server does not answer, and what to do.
    test(`${hand.name}: the server stopped mid-session`, async () => {
      const { server, url } = await startServer(dist, 0);
      let stopped = false;
      const stop = () =>
        new Promise((done) => {
          stopped = true;
          server.close(done);
          server.closeAllConnections();
        });
      try {
        await site.withPage(async (s) => {
          await s.answer('T.INC', '5');
          assert.equal((await s.ended()).status, 0);
          await stop();
          await s.runAgain();
          await s.answer('T2.INC', '27');
          const end = await s.ended();
          assert.equal(end.status, 0, end.state);
          assert.ok((await s.download()).bytes.equals((await runNative('T2.INC', '27')).file));
          await s.steady('#tables .table .use summary');
          await s.page.click('#tables .table .use summary');
          await s.page.select('#tables .table .use select', 'pic18');
          await s.page.waitForFunction(() => document.querySelector('#tables .table .routine').textContent !== '', { timeout: kWait });
          assert.equal(await s.page.$eval('#tables .table .routine', (e) => e.textContent), words.routineMissing('examples/pic18.asm', true));
        }, '', url, how);
      } finally {
        if (!stopped) await stop();
      }
    });
  }

  // The Spanish page has no English in it, before its scripts arrive (the
  // server sends it in Spanish) and after.
  test('390 by 844, touch, es: no English before or after the scripts arrive', async () => {
    const english = textsOf(kWords.en, kWords.es);
    let release;
    const held = new Promise((done) => (release = done));
    const hold = async (page) => {
      await page.setRequestInterception(true);
      page.on('request', (r) => {
        if (/\.(js|wasm)$/.test(new URL(r.url()).pathname)) held.then(() => r.continue());
        else r.continue();
      });
    };
    await site.withPage(async (s) => {
      await s.page.waitForFunction(() => document.getElementById('arithmetic') !== null, { timeout: kWait, polling: 50 });
      const before = await everyText(s);
      assert.match(before, /Cargando…/);
      assert.deepEqual(english.filter((t) => before.includes(t)), [], 'before the scripts');
      release();
      await s.page.waitForFunction(() => document.body.dataset.phase === 'running', { timeout: kWait });
      await s.page.tap('#terminal');
      await s.answer('T.INC', '5');
      assert.equal((await s.ended()).status, 0);
      await s.steady('#tables .table .use summary');
      await s.page.tap('#tables .table .use summary');
      const afterText = await everyText(s);
      assert.deepEqual(english.filter((t) => afterText.includes(t)), [], 'after the scripts');
      assert.equal(await s.page.evaluate(() => document.querySelector('.xterm-helper-textarea').getAttribute('aria-label')), kWords.es.terminalInput);
    }, '', undefined, { view: kHands[0].view, language: kHands[0].language, before: hold, start: false });
  });
});
