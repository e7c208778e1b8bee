// The page: the terminal the program runs in, one run of the program at a
// time, and what the runs leave: the exit status with its meaning, and every
// table made, kept for the page's life with its preview, plot and copy.
'use strict';

(function () {
  const $ = (id) => document.getElementById(id);
  const svgNs = 'http://www.w3.org/2000/svg';

  // The variable 87 from the address (?87=N) goes into the program's
  // environment; nothing else is taken from it.
  const params = new URLSearchParams(window.location.search);
  const environment = {};
  if (params.has('87')) environment['87'] = params.get('87');

  // The terminal makes its style rules (sizes, colours) as style elements,
  // which the page's security policy refuses, even an empty one: no inline
  // style is taken. A style element asked of the page is made an inert
  // element (a template) with a constructed style sheet that holds its
  // text instead; the sheet is applied to the document from the element's
  // making to its removal.
  function adoptStyleElements() {
    const create = Document.prototype.createElement;
    document.createElement = function (name, options) {
      if (String(name).toLowerCase() !== 'style') return create.call(this, name, options);
      const element = create.call(this, 'template');
      element.dataset.style = '';
      const sheet = new CSSStyleSheet();
      let text = '';
      const set = (value) => {
        text = String(value);
        sheet.replaceSync(text);
      };
      for (const property of ['textContent', 'innerText', 'innerHTML']) {
        Object.defineProperty(element, property, { get: () => text, set, configurable: true });
      }
      Object.defineProperty(element, 'sheet', { get: () => sheet, configurable: true });
      const remove = element.remove;
      element.remove = function () {
        document.adoptedStyleSheets = document.adoptedStyleSheets.filter((s) => s !== sheet);
        remove.call(this);
      };
      document.adoptedStyleSheets = [...document.adoptedStyleSheets, sheet];
      return element;
    };
  }
  adoptStyleElements();

  // The terminal: as many columns as its box has room for, at most 80, at
  // a font size that stays readable on a phone; 25 rows.
  const kMostColumns = 80;
  const kRows = 25;
  const narrow = window.matchMedia('(max-width: 600px)');
  const term = new Terminal({
    cols: kMostColumns,
    rows: kRows,
    scrollback: 1000,
    cursorBlink: true,
    screenReaderMode: true,
    fontFamily: 'DejaVu Sans Mono, Liberation Mono, monospace',
    fontSize: narrow.matches ? 14 : 15,
  });
  const fit = new FitAddon.FitAddon();
  term.loadAddon(fit);
  term.open($('terminal'));
  // For whoever inspects the page (its tests read the screen from here).
  window.tabrixTerminal = term;

  // In screen reader mode the terminal takes text from key events only and
  // leaves the text area's input to the screen reader; text that comes
  // with no key held (a character sent by an input method without
  // composing, a dictation) is handed on here.
  let keyHeld = false;
  term.textarea.addEventListener('keydown', () => (keyHeld = true), true);
  term.textarea.addEventListener('keyup', () => (keyHeld = false), true);
  term.textarea.addEventListener('input', (e) => {
    if (!keyHeld && !e.isComposing && e.inputType === 'insertText' && e.data) term.input(e.data, true);
  });

  // Follows the room the terminal has; the program is told by the
  // terminal's resize event.
  function fitTerminal() {
    const fontSize = narrow.matches ? 14 : 15;
    if (term.options.fontSize !== fontSize) term.options.fontSize = fontSize;
    const proposed = fit.proposeDimensions();
    if (proposed === undefined || !Number.isFinite(proposed.cols)) return;
    const cols = Math.max(2, Math.min(kMostColumns, proposed.cols));
    if (cols !== term.cols || term.rows !== kRows) term.resize(cols, kRows);
  }
  let fitPending = false;
  function fitSoon() {
    if (fitPending) return;
    fitPending = true;
    requestAnimationFrame(() => {
      fitPending = false;
      fitTerminal();
    });
  }
  window.addEventListener('resize', fitSoon);
  new ResizeObserver(fitSoon).observe($('terminal'));
  fitTerminal();

  // The keys of one run: those typed from its start, kept until the
  // program listens, then handed on as they come.
  function makeKeyboard() {
    const waiting = [];
    let listener = null;
    let closed = false;
    return {
      send(text) {
        if (closed) return;
        if (listener !== null) listener(text);
        else waiting.push(text);
      },
      close() {
        closed = true;
        listener = null;
        waiting.length = 0;
      },
      onData(l) {
        listener = l;
        for (const text of waiting.splice(0)) l(text);
        return {
          dispose() {
            if (listener === l) listener = null;
          },
        };
      },
    };
  }
  let keyboard = makeKeyboard();
  term.onData((text) => keyboard.send(text));

  // The keys a phone's keyboard lacks. A tap leaves the focus, and the
  // soft keyboard, on the terminal.
  for (const button of $('keys').querySelectorAll('button')) {
    const keep = (e) => e.preventDefault();
    button.addEventListener('pointerdown', keep);
    button.addEventListener('mousedown', keep);
    button.addEventListener('click', () => {
      term.input(button.dataset.send, true);
      term.focus();
    });
  }

  // What each exit status says: the error table's meanings, and what
  // causes each in this page.
  const kMeanings = {
    0: 'the normal end',
    3: 'path not found, a folder of the name does not exist',
    4: 'too many open files',
    5: 'access denied, the name of a folder, a path through a file, or a device the page has nothing behind',
    6: 'invalid handle',
    8: 'not enough memory',
    101: "disk write error, the page's memory took fewer bytes than it was given",
    106: 'invalid number, the answer to ¿Pasos? is not a number',
    150: 'disk is write-protected',
    152: 'drive not ready',
    160: 'device write fault',
    162: 'general failure',
    200: 'division by zero, in software arithmetic 1 step',
    202: 'stack overflow',
    205: 'floating-point overflow, a value out of the range of the 6-byte real',
    207: 'invalid floating-point operation',
    255: 'Ctrl-C, the break key',
  };

  function meaningOf(status) {
    const number = status === 0 || status === 255 ? String(status) : String(status).padStart(3, '0');
    return number + ': ' + (kMeanings[status] || 'an error without a meaning in the table');
  }

  function describeArithmetic(unit) {
    $('arithmetic').textContent = unit
      ? 'Arithmetic: the floating-point unit.'
      : "Arithmetic: the program's software arithmetic (WebAssembly has no floating-point unit).";
  }

  // What the program found in its environment.
  function describeVariable(variable) {
    if (variable.name !== '87') return;
    $('variable').textContent =
      variable.value === null
        ? 'Variable 87: not in the environment (the address can give it: ?87=Y or ?87=N).'
        : 'Variable 87: ' + JSON.stringify(variable.value) + ', from the address, read by the program.';
  }

  // 1037735 as 1,037,735; without the locale's formatter, whose first use
  // costs the page more than the whole table.
  function grouped(n) {
    return String(n).replace(/\B(?=(\d{3})+(?!\d))/g, ',');
  }

  function baseName(name) {
    const parts = name.split('/');
    return parts[parts.length - 1];
  }

  function make(tag, className, text) {
    const element = document.createElement(tag);
    if (className) element.className = className;
    if (text !== undefined) element.textContent = text;
    return element;
  }

  function svg(tag, attributes) {
    const element = document.createElementNS(svgNs, tag);
    for (const [name, value] of Object.entries(attributes)) element.setAttribute(name, String(value));
    return element;
  }

  // The rows' values, the middle row, the count of lines and where the
  // preview's lines end, read from the table's bytes in one pass: a table of
  // 32767 rows costs a few milliseconds, and only the preview is decoded.
  const kRow = Array.from('    Retlw 0x', (c) => c.charCodeAt(0));
  const kMiddle = Array.from('Mitad', (c) => c.charCodeAt(0));
  function readTable(bytes, previewLines) {
    const values = [];
    let middle = -1;
    let lines = 0;
    let previewEnd = bytes.length;
    let start = 0;
    const at = (pattern, from) => {
      for (let i = 0; i < pattern.length; i++) if (bytes[from + i] !== pattern[i]) return false;
      return true;
    };
    const hex = (b) => (b <= 0x39 ? b - 0x30 : b - 0x37);
    while (start < bytes.length) {
      let end = bytes.indexOf(0x0a, start);
      if (end < 0) end = bytes.length;
      if (at(kRow, start)) {
        // "    Retlw 0xHH  ; *** Mitad de la tabla ..." on the middle row.
        if (at(kMiddle, start + 22)) middle = values.length;
        values.push(hex(bytes[start + 12]) * 16 + hex(bytes[start + 13]));
      }
      lines += 1;
      if (lines === previewLines) previewEnd = end + 1;
      start = end + 1;
    }
    return { values, middle, lines, previewEnd };
  }

  // Row index against the value 0..255, the middle row marked. A long
  // table is drawn by its least and greatest value in each column of the
  // plot, so that it costs the same however many rows it has.
  function plotOf(name, values, middle) {
    const width = 600;
    const height = 160;
    const left = 34;
    const right = 8;
    const top = 8;
    const bottom = 22;
    const w = width - left - right;
    const h = height - top - bottom;
    const n = values.length;
    const x = (row) => left + (n <= 1 ? w / 2 : (row * w) / (n - 1));
    const y = (value) => top + h - (value * h) / 255;
    const label =
      'plot of ' + name + ': the value, 0 to 255, of each of its ' + n + ' rows' +
      (middle >= 0 ? ', the middle row ' + middle + ' marked' : '');
    const plot = svg('svg', { class: 'plot', viewBox: `0 0 ${width} ${height}`, role: 'img', 'aria-label': label });
    plot.appendChild(svg('title', {})).textContent = label;
    plot.appendChild(svg('line', { class: 'axis', x1: left, y1: top, x2: left, y2: top + h }));
    plot.appendChild(svg('line', { class: 'axis', x1: left, y1: top + h, x2: left + w, y2: top + h }));
    for (const [text, at] of [['255', y(255) + 4], ['0', y(0) + 4]]) {
      plot.appendChild(svg('text', { x: left - 4, y: at, 'text-anchor': 'end' })).textContent = text;
    }
    plot.appendChild(svg('text', { x: left, y: height - 6 })).textContent = 'row 0';
    plot.appendChild(svg('text', { x: left + w, y: height - 6, 'text-anchor': 'end' })).textContent =
      'row ' + Math.max(0, n - 1);
    if (n === 0) return plot;
    const points = [];
    if (n <= w) {
      for (let row = 0; row < n; row++) points.push(`${x(row).toFixed(1)},${y(values[row]).toFixed(1)}`);
    } else {
      for (let column = 0; column < w; column++) {
        const first = Math.floor((column * n) / w);
        const last = Math.floor(((column + 1) * n) / w);
        let least = 255;
        let most = 0;
        for (let row = first; row < last; row++) {
          least = Math.min(least, values[row]);
          most = Math.max(most, values[row]);
        }
        // The curve falls: the greater value comes first in a column.
        points.push(`${left + column},${y(most).toFixed(1)}`, `${left + column},${y(least).toFixed(1)}`);
      }
    }
    if (n === 1) points.push(points[0]);
    plot.appendChild(svg('polyline', { class: 'curve', points: points.join(' ') }));
    if (middle >= 0) {
      plot.appendChild(svg('line', { class: 'middle', x1: x(middle), y1: top, x2: x(middle), y2: top + h }));
      plot.appendChild(svg('circle', { class: 'middle-point', cx: x(middle), cy: y(values[middle]), r: 3 }));
    }
    return plot;
  }

  // The first rows of the table's text, as many as a look needs.
  const kPreviewLines = 100;

  let tablesMade = 0;

  // Adds the table to the list, first; nothing ever takes one away.
  function keepTable(run, file, status) {
    tablesMade += 1;
    const bytes = file.bytes;
    const table = readTable(bytes, kPreviewLines);
    const item = make('li', 'table');
    item.dataset.run = String(run);
    item.dataset.status = String(status === null ? 'failed' : status);

    const head = make('p');
    const link = make('a', 'download');
    link.href = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
    link.download = baseName(file.name);
    // The name as typed, as text: it is never read as markup.
    link.appendChild(make('span', 'name', file.name));
    head.append(link, ' (', make('span', 'size', grouped(bytes.length) + ' bytes'), '), ');
    if (status === null) {
      head.appendChild(make('span', 'meaning', 'closed before the program failed'));
    } else {
      head.append('exit status ', make('span', 'status', String(status)), ' — ');
      head.appendChild(make('span', 'meaning', meaningOf(status)));
    }
    item.appendChild(head);

    item.appendChild(plotOf(file.name, table.values, table.middle));

    const lines = table.lines;
    item.appendChild(
      make(
        'p',
        'preview-caption',
        lines <= kPreviewLines
          ? 'Its ' + lines + ' lines:'
          : 'Its first ' + kPreviewLines + ' of ' + grouped(lines) + ' lines:',
      ),
    );
    const shown = new TextDecoder('latin1').decode(bytes.subarray(0, table.previewEnd));
    const preview = make('pre', 'preview', shown.replace(/\r\n$/, '').replace(/\r\n/g, '\n'));
    preview.tabIndex = 0;
    preview.setAttribute('aria-label', 'preview of ' + file.name);
    item.appendChild(preview);

    const copy = make('button', 'copy', 'Copy');
    copy.type = 'button';
    const copied = make('span', 'copied');
    copied.setAttribute('aria-live', 'polite');
    copy.addEventListener('click', () => {
      navigator.clipboard.writeText(new TextDecoder('latin1').decode(bytes)).then(
        () => {
          copied.textContent = ' Copied, ' + grouped(bytes.length) + ' bytes with CR LF line ends.';
        },
        (error) => {
          copied.textContent = ' Not copied: ' + error.message;
        },
      );
    });
    const actions = make('p');
    actions.append(copy, copied);
    item.appendChild(actions);

    $('tables').prepend(item);
    $('none').hidden = true;
  }

  let runs = 0;

  function showEnd(run, end) {
    if (run !== runs) return;
    keyboard.close();
    const state = $('state');
    const table = end.table;
    describeArithmetic(end.unit);
    $('again').disabled = false;
    if (end.status === null) {
      state.textContent =
        'The program failed after it started (' + end.failure + '). Run again starts a fresh run.';
      state.className = 'failed';
      $('meaning').textContent = '';
      if (end.file !== null) keepTable(run, end.file, null);
      document.body.dataset.phase = 'failed';
      return;
    }
    document.body.dataset.status = String(end.status);
    $('meaning').textContent = meaningOf(end.status);
    let said = 'The program ended with exit status ' + end.status + '. ';
    if (end.file !== null) {
      keepTable(run, end.file, end.status);
      said += end.status === 0 ? 'The table ' : 'The table was completed and closed first: ';
      said += end.file.name + ' is the first in the list below.';
    } else if (table !== null && table.kind === 'discarded') {
      said += 'The table went to ' + table.name + ': it was discarded, and nothing is kept of it.';
    } else if (table !== null && table.kind === 'terminal') {
      said += 'The table was written into the terminal (' + table.name + ').';
    } else if (table !== null && end.status !== 0) {
      said += 'The file ' + table.name + ' was not completed: it is not offered.';
    } else if (end.status === 0) {
      said += 'The table was written into the terminal.';
    } else {
      said += 'No file was written.';
    }
    state.textContent = said;
    state.className = end.status === 0 ? '' : 'failed';
    document.body.dataset.phase = 'ended';
  }

  function run() {
    runs += 1;
    const thisRun = runs;
    keyboard.close();
    keyboard = makeKeyboard();
    document.body.dataset.run = String(thisRun);
    $('state').textContent = 'Running: answer in the terminal.';
    $('state').className = '';
    $('meaning').textContent = '';
    $('again').disabled = true;
    $('arithmetic').textContent = 'Arithmetic: not yet chosen.';
    $('variable').textContent = '';
    delete document.body.dataset.status;
    document.body.dataset.phase = 'running';
    fitTerminal();
    term.focus();
    window
      .createTabrix({
        terminal: term,
        keyboard: keyboard,
        environment: environment,
        onEnd: (end) => showEnd(thisRun, end),
        onCapabilities: (c) => describeArithmetic(c.unit),
        onVariable: describeVariable,
        print: (text) => console.log(text),
        printErr: (text) => console.error(text),
      })
      .catch((error) => {
        if (thisRun !== runs) return;
        $('state').textContent = 'The program could not start: ' + error;
        $('state').className = 'failed';
        $('again').disabled = false;
        document.body.dataset.phase = 'failed';
      });
  }

  $('again').addEventListener('click', run);
  run();
})();
