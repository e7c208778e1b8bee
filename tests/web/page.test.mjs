// The program in the page, used as a person uses it, against the native
// program run in the same test run.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';

import {
  Site,
  errorLine,
  kAskName,
  kAskSteps,
  kFinished,
  kNameLine,
  kStepsLine,
  kWait,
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

// Longer than the program waits after a lone Esc.
const kAfterEsc = 150;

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
  const s = await site.page(query);
  try {
    await s.answer(nombre, pasos);
    const end = await s.ended(60000);
    assert.equal(end.status, 0, end.state);
    assert.ok(end.offered, 'a file is offered');
    const got = await s.download();
    return { end, got, rows: await s.rows(), errors: s.errors };
  } finally {
    await s.close();
  }
}

describe('the dialogue', () => {
  test('rows, the file offered under its name with its size, and the screenshot', async () => {
    const s = await site.page();
    try {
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
      const got = await s.download();
      assert.equal(got.name, 'TABLA.INC');
      const want = await runNative('TABLA.INC', '5');
      assert.equal(want.status, 0);
      assert.equal(got.bytes.length, 437);
      assert.ok(got.bytes.equals(want.file), 'the same bytes as the native program');
      await s.screenshot('page-after-table.png');
      assert.deepEqual(s.errors, []);
    } finally {
      await s.close();
    }
  });

  test('Backspace, Esc and Ctrl-F recall', async () => {
    const s = await site.page();
    try {
      await s.waitForPrompt(kNameLine);
      await s.type('xyz');
      await s.press('Escape');
      await sleep(kAfterEsc);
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
    } finally {
      await s.close();
    }
  });

  test('Ctrl-D recalls one character at a time', async () => {
    const s = await site.page();
    try {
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
    } finally {
      await s.close();
    }
  });

  // The terminal's sequences for keys without a character (cursor and
  // function keys, Delete, Ctrl with an arrow), Tab, Ctrl-Z and Alt with a
  // letter show nothing; Ctrl-S erases a character and Ctrl-A the line.
  test('keys without characters are ignored; Ctrl-S and Ctrl-A erase', async () => {
    const s = await site.page();
    try {
      await s.waitForPrompt(kNameLine);
      await s.type('a');
      for (const key of ['ArrowUp', 'F1', 'Tab', 'Delete', 'Home', 'PageDown', 'Insert']) {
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
      await s.press('Enter');
      await s.waitForPrompt(kStepsLine);
      await s.type('5');
      await s.press('Enter');
      const end = await s.ended();
      assert.equal(end.status, 0, end.state);
      assert.equal(end.name, 'ok');
    } finally {
      await s.close();
    }
  });

  test('Ctrl-C shows ^C, ends with 255 and offers no file', async () => {
    const s = await site.page();
    try {
      await s.waitForPrompt(kNameLine);
      await s.type('abc');
      await s.waitForRow(1, kNameLine + 'abc');
      await s.control('c');
      const end = await s.ended();
      assert.equal(end.status, 255);
      assert.equal(end.offered, false);
      const screen = await s.screen();
      assert.deepEqual(screen.rows, screenOf([kAskName, kNameLine + 'abc^C']));
      assert.deepEqual(screen.cursor, { row: 2, column: 0 });
    } finally {
      await s.close();
    }
  });

  // The page takes the key while the program pauses in its writes; the
  // program finishes the table, shows the empty line, then ^C.
  test('Ctrl-C while the table is written: the table is finished, then ^C and 255', async () => {
    const s = await site.page();
    try {
      await s.waitForPrompt(kNameLine);
      await s.type('T.INC');
      await s.press('Enter');
      await s.waitForPrompt(kStepsLine);
      // A slower processor, so that the table takes the page a second.
      const cdp = await s.page.createCDPSession();
      await cdp.send('Emulation.setCPUThrottlingRate', { rate: 10 });
      await s.type('32767');
      await s.press('Enter');
      // Once the program has taken the Enter (it shows the line end), it is
      // writing the table.
      await s.waitForRows((rows) => rows[3] === kStepsLine + '32767' && rows.length > 4);
      const taken = await s.page.waitForFunction(() => window.tabrixTerminal.buffer.active.cursorY === 4, { timeout: kWait });
      await taken.dispose();
      await s.control('c');
      const end = await s.ended(60000);
      await cdp.send('Emulation.setCPUThrottlingRate', { rate: 1 });
      assert.equal(end.status, 255, end.state);
      assert.equal(end.offered, false);
      assert.deepEqual(await s.rows(), screenOf([kAskName, kNameLine + 'T.INC', kAskSteps, kStepsLine + '32767', '', '^C']));
    } finally {
      await s.close();
    }
  });

  test('a step count that is not a number: the error line, its status, no file', async () => {
    const s = await site.page();
    try {
      await s.answer('X.INC', 'abc');
      const end = await s.ended();
      const want = await runNative('X.INC', 'abc');
      assert.equal(want.status, 106);
      assert.equal(end.status, 106);
      assert.equal(end.offered, false);
      const rows = await s.rows();
      assert.deepEqual(rows.slice(0, 5), [kAskName, kNameLine + 'X.INC', kAskSteps, kStepsLine + 'abc', errorLine(want.stdout)]);
      assert.match(rows[4], /^Runtime error 106 at [0-9A-F]{4}:[0-9A-F]{4}\.$/);
    } finally {
      await s.close();
    }
  });

  // The page's file system: / holds tmp/, home/ and dev/. A path through
  // a file is 5 there (Linux says ENOTDIR, 3).
  for (const [nombre, status] of [['nodir/x.inc', 3], ['tmp', 5], ['dev/null/x.inc', 5]]) {
    test(`the name ${nombre}: error ${status}, no file`, async () => {
      const s = await site.page();
      try {
        await s.answer(nombre, '5');
        const end = await s.ended();
        assert.equal(end.status, status);
        assert.equal(end.offered, false);
        const rows = await s.rows();
        assert.match(rows[4], new RegExp(`^Runtime error 00${status} at [0-9A-F]{4}:[0-9A-F]{4}\\.$`));
      } finally {
        await s.close();
      }
    });
  }

  test('a line takes 126 characters, and the file name the first 79', async () => {
    const s = await site.page();
    try {
      await s.waitForPrompt(kNameLine);
      const typed = letters(130);
      const kept = typed.slice(0, 126);
      await s.type(typed);
      await s.waitForRow(2, kept.slice(67));
      await sleep(200);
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
      assert.equal(rows[7], '        ' + kept.slice(0, 72));
      assert.equal(rows[8], kept.slice(72));
      assert.equal(end.name, kept.slice(0, 79));
      const got = await s.download();
      assert.equal(got.name, kept.slice(0, 79));
      assert.ok(got.bytes.equals((await runNative('TABLA.INC', '5')).file));
    } finally {
      await s.close();
    }
  });

  test('a closing line of exactly 80 columns wraps at once, then ends the line', async () => {
    const nombre = letters(72);
    const s = await site.page();
    try {
      await s.answer(nombre, '5');
      await s.ended();
      const screen = await s.screen();
      assert.deepEqual(
        screen.rows,
        screenOf([kAskName, kNameLine + nombre.slice(0, 67), nombre.slice(67), kAskSteps, kStepsLine + '5', '',
          kFinished, '        ' + nombre, '']),
      );
      assert.deepEqual(screen.cursor, { row: 9, column: 0 });
    } finally {
      await s.close();
    }
  });

  test('each run starts where the cursor stands, and the screen scrolls', async () => {
    const s = await site.page();
    try {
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
    } finally {
      await s.close();
    }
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
    const s = await site.page();
    try {
      await s.answer('', '5');
      const end = await s.ended();
      assert.equal(end.status, 0);
      assert.equal(end.offered, false);
      const want = await runNative('', '5');
      const lines = (await runNative('T.INC', '5')).file.toString('latin1').split('\r\n').slice(0, -1);
      // The screen shows no trailing blanks.
      const table = lines.map((line) => line.replace(/ +$/, ''));
      assert.ok(want.stdout.toString('latin1').includes(lines.join('\r\n')), 'the native program writes it too');
      const rows = await s.rows();
      assert.deepEqual(rows.slice(0, 4), [kAskName, kNameLine.trimEnd(), kAskSteps, kStepsLine + '5']);
      assert.deepEqual(rows.slice(4, 4 + table.length), table);
      assert.deepEqual(rows.slice(4 + table.length, 7 + table.length), ['', kFinished, '']);
    } finally {
      await s.close();
    }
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
      const s = await site.page(query);
      try {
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
      } finally {
        await s.close();
      }
    });
  }
});

describe('the page', () => {
  test('another static server serves the same folder', async () => {
    const server = await startPythonServer();
    try {
      const s = await site.page('?87=N', server.url);
      try {
        await s.answer('T27.INC', '27');
        const end = await s.ended();
        assert.equal(end.status, 0, end.state);
        assert.equal(end.variable, 'Variable 87: "N", from the address, read by the program.');
        const got = await s.download();
        assert.ok(got.bytes.equals((await runNative('T27.INC', '27')).file));
      } finally {
        await s.close();
      }
    } finally {
      await server.stop();
    }
  });

  test('holds to its security policy', async () => {
    const s = await site.page();
    try {
      await s.answer('T.INC', '5');
      await s.ended();
      // The terminal's own style elements are refused as inline styles (and
      // applied as style sheets instead); nothing else was refused.
      const during = await s.violations();
      assert.ok(during.length > 0);
      for (const v of during) assert.deepEqual(v, { directive: 'style-src-elem', blocked: 'inline' });
      const font = await s.page.evaluate(() => getComputedStyle(document.querySelector('.xterm-rows')).fontFamily);
      assert.match(font, /Mono|monospace/);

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
      const refused = new Set((await s.violations()).slice(during.length).map((v) => v.directive));
      assert.deepEqual([...refused].sort(), ['connect-src', 'script-src-elem']);
    } finally {
      await s.close();
    }
  });
});
