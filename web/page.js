// The page: the terminal the program runs in, one run of the program at a
// time, and what the runs leave: the exit status with its meaning, and the
// newest tables made, each with its download, preview, plot, copy and the
// lookup routine that reads it on a PIC.
'use strict';

(function () {
  // The rows' values, the middle row, the count of lines and where the
  // preview's lines end, read from the table's bytes. The searches run in
  // the browser's own code over the whole text at once: a loop of the
  // page's own through 32,767 lines took half as long again.
  // A row starts a line: the text's start or after an LF, not after a
  // lone CR.
  const kRows = /(?<![^\n])    Retlw 0x[0-9A-F]{2}(?:  ; \*\*\* Mitad)?/g;
  const kRowLength = '    Retlw 0xHH'.length;
  const hex = (c) => (c <= 0x39 ? c - 0x30 : c - 0x37);
  function readTable(bytes, previewLines) {
    const text = new TextDecoder('latin1').decode(bytes);
    // "    Retlw 0xHH", and "  ; *** Mitad de la tabla ..." after it on
    // the middle row.
    const rows = text.match(kRows) || [];
    const values = new Array(rows.length);
    let middle = -1;
    for (let i = 0; i < rows.length; i++) {
      const row = rows[i];
      if (row.length > kRowLength) middle = i;
      values[i] = hex(row.charCodeAt(kRowLength - 2)) * 16 + hex(row.charCodeAt(kRowLength - 1));
    }
    const ends = text.match(/\n/g);
    const lines = (ends === null ? 0 : ends.length) + (text.length > 0 && !text.endsWith('\n') ? 1 : 0);
    let previewEnd = bytes.length;
    if (lines >= previewLines) {
      let end = -1;
      for (let n = 0; n < previewLines; n++) {
        end = text.indexOf('\n', end + 1);
        if (end < 0) {
          end = text.length - 1;
          break;
        }
      }
      previewEnd = end + 1;
    }
    return { text, values, middle, lines, previewEnd };
  }

  // Loaded without a page (a test's or a fuzzer's own context), the page
  // gives its reading of a table and does nothing else.
  if (typeof document === 'undefined') {
    globalThis.tabrixReadTable = readTable;
    return;
  }

  const $ = (id) => document.getElementById(id);
  const svgNs = 'http://www.w3.org/2000/svg';
  const say = window.tabrixWords;

  // The page's own words in the browser's language (words.js): the server
  // may have sent the page in it already; any other server sends it as
  // written, in English, and the words are put in here.
  say.apply(document);

  // How many tables the page keeps, and how many bytes of them in all:
  // each costs its bytes and about as much again in what shows it, and a
  // long session would otherwise grow without bound. The page says them
  // (its words are filled in before the scripts run).
  const [kKeepTables, kKeepMegabytes] = $('kept').dataset.args.split(' ').map(Number);
  const kKeepBytes = kKeepMegabytes * 1024 * 1024;

  // Opened from the disk, the browser refuses the program's own files to
  // the page: it says so first, and how to serve it, and starts nothing.
  if (window.location.protocol === 'file:') {
    $('over-http').hidden = false;
    for (const id of ['result', 'made']) $(id).hidden = true;
    document.querySelector('footer').hidden = true;
    document.querySelector('.work').hidden = true;
    document.body.dataset.phase = 'unserved';
    return;
  }

  // Scrolls smoothly, unless the reader asked for less motion.
  const reduceMotion = window.matchMedia('(prefers-reduced-motion: reduce)');
  const motion = () => (reduceMotion.matches ? 'auto' : 'smooth');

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
  // a font size that stays readable on a phone; as many rows as the window
  // has room for below the terminal's top, at most 25, so that the prompt
  // is in view whatever the window's shape.
  const kMostColumns = 80;
  const kMostRows = 25;
  const kLeastRows = 4;
  const narrow = window.matchMedia('(max-width: 600px), (max-height: 500px)');
  // The terminal's own texts for a screen reader, in the page's language.
  Terminal.strings.promptLabel = say.terminalInput;
  Terminal.strings.tooMuchOutput = say.tooMuchOutput;
  const term = new Terminal({
    cols: kMostColumns,
    rows: kMostRows,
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
  // The program's line editor takes no Tab: the key moves the focus on,
  // out of the terminal and back, as it does between the page's controls.
  term.attachCustomKeyEventHandler((e) => !(e.key === 'Tab' && !e.ctrlKey && !e.altKey && !e.metaKey));
  // The terminal's rows, as the screen reader browses them, by their
  // name; what the program writes reaches it as whole lines (below), not
  // as the terminal's wrapped rows, so the terminal's own announcement of
  // each character is silenced.
  const tree = $('terminal').querySelector('.xterm-accessibility-tree');
  if (tree !== null) tree.setAttribute('aria-label', say.terminalRows);
  const liveRegion = $('terminal').querySelector('.xterm-accessibility .live-region');
  if (liveRegion !== null) liveRegion.setAttribute('aria-hidden', 'true');

  // The program's output as a log of whole lines for a screen reader: the
  // line as the program ends it, the terminal's wrap not counted; a line
  // left open (a question) is told once the output pauses. Backspace and
  // carriage return move along the line as they do on the screen;
  // sequences that ask or move the cursor are left out. The log keeps its
  // newest lines only.
  const kLogLines = 50;
  const kLogPause = 250;
  const log = $('said');
  const logDecoder = new TextDecoder();
  let logLine = [];
  let logJoined = '';
  let logAt = 0;
  let logTold = 0;
  let logTimer = 0;
  // More lines than a listener follows without a pause (a table written
  // into the terminal) are cut short with a word that says so.
  const kLogBurst = 20;
  let logBurst = 0;
  function tell(text) {
    if (text.trim() === '') return;
    logBurst += 1;
    if (logBurst > kLogBurst + 1) return;
    log.appendChild(make('p', '', logBurst > kLogBurst ? say.tooMuchOutput : text));
    while (log.childElementCount > kLogLines) log.firstElementChild.remove();
  }
  function logText(text) {
    const plain = text.replace(/\x1b\[[0-9;?]*[ -\/]*[@-~]|\x1b[@-Z\\-_]/g, '');
    for (const c of plain) {
      if (c === '\n') {
        // A line as wide as the terminal went on past its edge: the
        // program wrapped it there.
        const text = logLine.join('');
        if (text.length >= term.cols) {
          logJoined += text;
        } else {
          tell((logJoined + text).trimEnd());
          logJoined = '';
        }
        logLine = [];
        logAt = 0;
        logTold = 0;
      } else if (c === '\r') {
        logAt = 0;
      } else if (c === '\b') {
        logAt = Math.max(0, logAt - 1);
      } else if (c >= ' ') {
        logLine[logAt] = c;
        logAt += 1;
      }
    }
    clearTimeout(logTimer);
    logTimer = setTimeout(() => {
      logBurst = 0;
      const open = logJoined + logLine.join('');
      if (logTold === 0 && open.trim() !== '') {
        tell(open.trimEnd());
        logTold = open.length;
      }
    }, kLogPause);
  }
  const write = term.write.bind(term);
  term.write = (data, done) => {
    logText(typeof data === 'string' ? data : logDecoder.decode(data, { stream: true }));
    return write(data, done);
  };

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

  // The rows that fit between the terminal's top, where the page starts,
  // and the window's bottom, less the keys when they sit below it.
  function rowsThatFit() {
    // The cell's size as the terminal draws it, which its fit addon reads
    // the same way.
    const dimensions = term._core && term._core._renderService && term._core._renderService.dimensions;
    const cell = dimensions && dimensions.css && dimensions.css.cell ? dimensions.css.cell.height : 0;
    if (!(cell > 0)) return kMostRows;
    const box = $('terminal');
    const style = getComputedStyle(box);
    const chrome =
      parseFloat(style.paddingTop) + parseFloat(style.paddingBottom) +
      parseFloat(style.borderTopWidth) + parseFloat(style.borderBottomWidth);
    const top = box.getBoundingClientRect().top + window.scrollY;
    let below = 4;
    if (getComputedStyle(document.querySelector('.console')).flexDirection === 'column') {
      const keys = $('keys');
      below += keys.offsetHeight + parseFloat(getComputedStyle(keys).marginTop);
    }
    const room = window.innerHeight - top - chrome - below;
    return Math.max(kLeastRows, Math.min(kMostRows, Math.floor(room / cell)));
  }

  // Follows the room the terminal has; the program is told by the
  // terminal's resize event.
  function fitTerminal() {
    const fontSize = narrow.matches ? 14 : 15;
    if (term.options.fontSize !== fontSize) term.options.fontSize = fontSize;
    const proposed = fit.proposeDimensions();
    if (proposed === undefined || !Number.isFinite(proposed.cols)) return;
    const cols = Math.max(2, Math.min(kMostColumns, proposed.cols));
    const rows = rowsThatFit();
    if (cols !== term.cols || rows !== term.rows) term.resize(cols, rows);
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

  function meaningOf(status) {
    const number = status === 0 || status === 255 ? String(status) : String(status).padStart(3, '0');
    return number + ': ' + (say.meanings[status] || say.meaningUnknown);
  }

  function describeArithmetic(unit) {
    $('arithmetic').textContent = unit ? say.arithmeticUnit : say.arithmeticSoftware;
  }

  // What the program found in its environment.
  function describeVariable(variable) {
    if (variable.name !== '87') return;
    $('variable').textContent = variable.value === null ? say.variableNone : say.variableGiven(variable.value);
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

  // Row index against the value 0..255, the middle row marked. A long
  // table is drawn by its least and greatest value in each column of the
  // plot, so that it costs the same however many rows it has. The labels
  // are the page's text beside the drawing, so that they keep their size
  // however small the drawing is scaled.
  function plotOf(name, values, middle) {
    const width = 600;
    const height = 160;
    const left = 4;
    const right = 4;
    const top = 6;
    const bottom = 6;
    const w = width - left - right;
    const h = height - top - bottom;
    const n = values.length;
    const x = (row) => left + (n <= 1 ? w / 2 : (row * w) / (n - 1));
    const y = (value) => top + h - (value * h) / 255;
    const label = say.plotLabel(name, n, middle);
    const plot = svg('svg', { class: 'plot', viewBox: `0 0 ${width} ${height}`, role: 'img', 'aria-label': label });
    plot.appendChild(svg('title', {})).textContent = label;
    plot.appendChild(svg('line', { class: 'axis', x1: left, y1: top, x2: left, y2: top + h }));
    plot.appendChild(svg('line', { class: 'axis', x1: left, y1: top + h, x2: left + w, y2: top + h }));
    if (n > 0) {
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
            const value = values[row];
            if (value < least) least = value;
            if (value > most) most = value;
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
    }
    const figure = make('div', 'figure');
    const values255 = make('div', 'values');
    values255.append(make('span', 'label', '255'), make('span', 'label', '0'));
    const rows = make('div', 'rows');
    rows.append(make('span', 'label', say.row(0)), make('span', 'label', say.row(Math.max(0, n - 1))));
    for (const part of [values255, rows]) part.setAttribute('aria-hidden', 'true');
    figure.append(values255, plot, rows);
    return figure;
  }

  // The lookup routines of examples/, for each family of PIC and size of
  // table, each between its two marker lines, the table included by its
  // line '#include "TABLA.INC"'; each file read once, when a table first
  // asks for it. The most rows each form holds: a W index reaches 256;
  // the classic long form's table starts at 0x027 of the PIC16F877A's 8192
  // words, the enhanced one's at 0x024 of the PIC16F1825's 8192, the
  // PIC18F452's at 0x0040 of its 32768 bytes, two a row (the examples'
  // parts and their placing).
  const kShortMost = 256;
  const kLongMost = 8192 - 0x27;
  const kEnhancedLongMost = 8192 - 0x24;
  const kPic18Most = (32768 - 0x40) / 2;
  const kFamilies = [
    {
      family: 'pic16',
      forms: [
        { form: 'short', most: kShortMost, file: 'examples/pic16-short.asm' },
        { form: 'long', most: kLongMost, file: 'examples/pic16-long.asm' },
      ],
    },
    {
      family: 'pic16e',
      forms: [
        { form: 'short', most: kShortMost, file: 'examples/pic16e-short.asm' },
        { form: 'long', most: kEnhancedLongMost, file: 'examples/pic16e-long.asm' },
      ],
    },
    { family: 'pic18', forms: [{ form: 'pic18', most: kPic18Most, file: 'examples/pic18.asm' }] },
  ];
  const kInclude = /^(\s*#include\s+)"TABLA\.INC"/m;
  const routines = {};
  // The example's whole text, and its routine: {text, routine}.
  function routineOf(file) {
    if (!(file in routines)) {
      routines[file] = fetch(file)
        .then((answer) => {
          if (!answer.ok) throw new Error(String(answer.status));
          return answer.text();
        })
        .then((text) => {
          const lines = text.split('\n');
          const begins = lines.findIndex((line) => line.startsWith('; ---- routine begins'));
          const ends = lines.findIndex((line) => line.startsWith('; ---- routine ends'));
          if (begins < 0 || ends < begins) throw new Error('no routine');
          return { text, routine: lines.slice(begins + 1, ends).join('\n') };
        });
      // Asked again next time: the server may be back.
      routines[file].catch(() => delete routines[file]);
    }
    return routines[file];
  }

  // The family's form for a table of that many rows, or null.
  function formFor(family, rows) {
    if (rows === 0) return null;
    return family.forms.find((f) => rows <= f.most) || null;
  }

  // "Use it": the facts of the table on a PIC of the family the user
  // picks (the first that takes a table of its size, to start with), and
  // the routine that reads it, with the table's own name in its include.
  function useOf(name, rows) {
    const use = make('details', 'use');
    use.appendChild(make('summary', '', say.useIt));
    const facts = make('ul', 'facts');
    facts.appendChild(make('li', 'rows', say.rows(say.grouped(rows))));
    use.appendChild(facts);
    if (rows === 0) {
      facts.appendChild(make('li', 'form', say.noRows));
      return use;
    }
    const fitting = kFamilies.filter((f) => formFor(f, rows) !== null);
    if (fitting.length === 0) {
      facts.appendChild(make('li', 'form', say.fitsNeither(say.grouped(rows), say.grouped(kLongMost), say.grouped(kPic18Most))));
      return use;
    }
    const choice = make('p', 'family');
    const picker = make('select');
    const pickerId = `family-${++useCount}`;
    picker.id = pickerId;
    const pickerLabel = make('label', '', say.familyLabel);
    pickerLabel.htmlFor = pickerId;
    for (const f of fitting) {
      const option = make('option', '', say.families[f.family]);
      option.value = f.family;
      picker.appendChild(option);
    }
    choice.append(pickerLabel, ' ', picker);
    use.insertBefore(choice, facts);
    const shown = [];
    const from = make('p', 'routine-from');
    const box = make('div', 'routine-box');
    const routine = make('pre', 'routine');
    routine.tabIndex = 0;
    routine.setAttribute('role', 'region');
    const copy = make('button', 'copy', say.copyRoutine);
    copy.type = 'button';
    const copied = make('span', 'copied');
    copied.setAttribute('aria-live', 'polite');
    const actions = make('p');
    actions.append(copy, copied);
    box.append(routine);
    use.append(from, box, actions);
    let fileUrl = null;
    const show = () => {
      const family = kFamilies.find((f) => f.family === picker.value);
      const form = formFor(family, rows);
      use.dataset.family = family.family;
      use.dataset.form = form.form;
      for (const li of shown.splice(0)) li.remove();
      const wordsLine =
        form.form === 'pic18' ? say.wordsPic18(say.grouped(rows), say.grouped(2 * rows)) : say.wordsPic16(say.grouped(rows));
      const kinds = {
        'pic16 short': say.formShort,
        'pic16 long': say.formLong(say.grouped(kLongMost)),
        'pic16e short': say.formEnhancedShort,
        'pic16e long': say.formEnhancedLong(say.grouped(kEnhancedLongMost)),
        'pic18 pic18': say.formPic18(say.grouped(kPic18Most)),
      };
      for (const [className, text] of [
        ['words', wordsLine],
        ['index', rows <= 256 ? say.indexReaches(rows) : say.indexShort(rows)],
        ['form', kinds[`${family.family} ${form.form}`]],
      ]) {
        shown.push(facts.appendChild(make('li', className, text)));
      }
      // A link once the file's text is here, and then to that text: it
      // works whether the server answers later or not.
      const file = make('a', '', form.file);
      file.download = baseName(form.file);
      from.replaceChildren(say.routineFrom + ' ', file, ':');
      routine.setAttribute('aria-label', say.routineOf(form.file));
      routine.textContent = '';
      copied.textContent = '';
      copy.disabled = true;
      routineOf(form.file).then(
        (example) => {
          if (picker.value !== family.family) return;
          routine.textContent = example.routine.replace(kInclude, `$1"${name}"`);
          copy.disabled = false;
          if (fileUrl !== null) URL.revokeObjectURL(fileUrl);
          fileUrl = URL.createObjectURL(new Blob([example.text], { type: 'text/plain' }));
          file.href = fileUrl;
        },
        (error) => {
          if (picker.value !== family.family) return;
          routine.textContent = say.routineMissing(form.file, serverGone(error));
        },
      );
    };
    picker.addEventListener('change', show);
    copy.addEventListener('click', () => {
      copyText(routine.textContent, actions).then((how) => {
        copied.textContent = how === 'by hand' ? say.copyByHand(touch.matches) : say.routineCopied;
      });
    });
    show();
    return use;
  }
  let useCount = 0;

  // Whether an error of a fetch is the server not answering.
  function serverGone(error) {
    return error instanceof TypeError;
  }

  // Copies the text: by the clipboard interface where the page has it (a
  // secure context: https, or the machine's own address), else by the
  // browser's copy command, the text given to its copy event whole (CR LF
  // kept); where neither copies, the text is shown in a box of its own,
  // selected, for the reader to copy by hand. Gives 'clipboard', 'command'
  // or 'by hand'.
  const touch = window.matchMedia('(pointer: coarse)');
  function copyText(text, where) {
    const byCommand = () => {
      for (const old of where.parentNode.querySelectorAll('.by-hand')) old.remove();
      let given = false;
      const give = (e) => {
        e.clipboardData.setData('text/plain', text);
        e.preventDefault();
        given = true;
      };
      document.addEventListener('copy', give, true);
      let done = false;
      try {
        done = document.execCommand('copy');
      } catch {
        done = false;
      } finally {
        document.removeEventListener('copy', give, true);
      }
      if (done && given) return 'command';
      const box = make('textarea', 'by-hand');
      box.value = text;
      box.readOnly = true;
      box.rows = 4;
      box.setAttribute('aria-label', say.copyBox);
      where.after(box);
      box.focus({ preventScroll: true });
      box.setSelectionRange(0, box.value.length);
      return 'by hand';
    };
    if (navigator.clipboard && typeof navigator.clipboard.writeText === 'function') {
      return navigator.clipboard.writeText(text).then(() => 'clipboard', byCommand);
    }
    return Promise.resolve(byCommand());
  }

  // The first rows of the table's text, as many as a look needs.
  const kPreviewLines = 100;

  // The tables kept, oldest first, and the count let go.
  const kept = [];
  let keptBytes = 0;
  let letGo = 0;

  // The oldest tables go while there are more than the page keeps.
  function boundTables() {
    while (kept.length > 1 && (kept.length > kKeepTables || keptBytes > kKeepBytes)) {
      const oldest = kept.shift();
      keptBytes -= oldest.size;
      if (oldest.download.url !== null) URL.revokeObjectURL(oldest.download.url);
      oldest.item.remove();
      letGo += 1;
    }
    if (letGo > 0) {
      $('let-go').textContent = say.letGo(letGo);
      $('let-go').hidden = false;
    }
  }

  // Adds the table to the list, first, and brings it into view. table is
  // {name, bytes}, or {name, bytes, terminal: true} for a table written
  // into the terminal, offered under name.
  function keepTable(run, table, status) {
    const bytes = table.bytes;
    const size = say.grouped(bytes.length);
    const read = readTable(bytes, kPreviewLines);
    const item = make('li', 'table');
    item.dataset.run = String(run);
    item.dataset.status = String(status === null ? 'failed' : status);
    if (table.terminal) item.dataset.terminal = '';

    const head = make('p', 'head');
    // Where the focus goes when the table is made.
    head.tabIndex = -1;
    const link = make('a', 'download');
    link.download = baseName(table.name);
    // The download's blob is made when the link is first used: pointed at,
    // touched, focused, its menu opened or clicked (the click's handler runs
    // before the link is followed). A blob of a megabyte and its address
    // cost the browser several milliseconds, most of them in talking to its
    // own process, and a table is looked at more often than it is saved.
    // Until then the table's bytes stay here; after, only the blob does,
    // read again for Copy.
    const download = { bytes, blob: null, url: null };
    const blobOf = () => {
      if (download.blob === null) {
        download.blob = new Blob([download.bytes], { type: 'application/octet-stream' });
        download.url = URL.createObjectURL(download.blob);
        download.bytes = null;
        link.href = download.url;
      }
      return download.blob;
    };
    link.href = '#';
    for (const event of ['pointerdown', 'focus', 'contextmenu', 'click']) link.addEventListener(event, blobOf);
    // The name as typed, as text: it is never read as markup.
    link.append(say.download + ' ', make('span', 'name', table.name), ', ', make('span', 'size', say.bytes(size)));
    head.append(link);
    if (table.terminal) head.append(' (', make('span', 'where', say.writtenIntoTerminal), ')');
    head.append(', ');
    if (status === null) {
      head.appendChild(make('span', 'meaning', say.closedBeforeFailure));
    } else {
      head.append(say.exitStatus + ' ', make('span', 'status', String(status)), ': ');
      head.appendChild(make('span', 'meaning', say.meanings[status] || say.meaningUnknown));
    }
    item.appendChild(head);

    item.appendChild(plotOf(table.name, read.values, read.middle));

    const lines = read.lines;
    item.appendChild(
      make(
        'p',
        'preview-caption',
        lines <= kPreviewLines ? say.previewAll(lines) : say.previewFirst(kPreviewLines, say.grouped(lines)),
      ),
    );
    // One element a line: the box is a whole number of lines high and
    // stops on a line's start, so no line is ever shown cut.
    const shown = read.text.slice(0, read.previewEnd);
    const preview = make('pre', 'preview');
    const texts = shown.replace(/\r\n$/, '').split('\r\n');
    texts.forEach((text, i) => preview.appendChild(make('span', 'line', i + 1 < texts.length ? text + '\n' : text)));
    preview.tabIndex = 0;
    preview.setAttribute('role', 'region');
    preview.setAttribute('aria-label', say.previewOf(table.name));
    item.appendChild(preview);

    const copy = make('button', 'copy', say.copy);
    copy.type = 'button';
    const copied = make('span', 'copied');
    copied.setAttribute('aria-live', 'polite');
    const actions = make('p');
    actions.append(copy, copied);
    item.appendChild(actions);
    copy.addEventListener('click', () => {
      blobOf()
        .arrayBuffer()
        .then((buffer) => copyText(new TextDecoder('latin1').decode(buffer), actions))
        .then((how) => {
          copied.textContent = how === 'by hand' ? say.copyByHand(touch.matches) : say.copied(size);
        });
    });

    item.appendChild(useOf(baseName(table.name), read.values.length));

    $('tables').prepend(item);
    $('none').hidden = true;
    kept.push({ item, download, size: bytes.length });
    keptBytes += bytes.length;
    boundTables();
    head.focus({ preventScroll: true });
    item.scrollIntoView({ behavior: motion(), block: 'start' });
  }

  let runs = 0;

  // The end of a run is shown once the terminal has taken the program's
  // last line (and the log of lines has told it), so that the status,
  // told whole in one change, comes after it for a screen reader.
  function showEnd(run, end) {
    if (run !== runs) return;
    keyboard.close();
    term.write('', () => showEndNow(run, end));
  }

  function showEndNow(run, end) {
    if (run !== runs) return;
    const state = $('state');
    const table = end.table;
    describeArithmetic(end.unit);
    $('again').disabled = false;
    if (end.status === null) {
      state.textContent = say.failedAfterStart;
      state.className = 'failed';
      notice(say.failedAfterStart, end.failure);
      $('meaning').textContent = '';
      if (end.file !== null) keepTable(run, end.file, null);
      document.body.dataset.phase = 'failed';
      return;
    }
    document.body.dataset.status = String(end.status);
    $('meaning').textContent = meaningOf(end.status);
    let said = say.endedWith(end.status);
    if (end.file !== null) {
      keepTable(run, end.file, end.status);
      said += end.status === 0 ? say.tableFirst(end.file.name) : say.tableClosedFirst(end.file.name);
    } else if (table !== null && table.kind === 'discarded') {
      said += say.discarded(table.name);
    } else if (table !== null && table.kind === 'terminal') {
      said += say.intoTerminalNamed(table.name);
    } else if (table !== null && end.status !== 0) {
      said += say.notCompleted(table.name);
    } else if (table === null && end.output) {
      // An empty name: the table went to the standard output, the
      // terminal, and is offered as a file would be.
      keepTable(run, { name: 'TABLA.INC', bytes: end.output, terminal: true }, end.status);
      said += say.intoTerminal;
    } else {
      said += say.noFile;
    }
    state.textContent = said;
    state.className = end.status === 0 ? '' : 'failed';
    document.body.dataset.phase = 'ended';
  }

  // The program's module, compiled once, when the page loads: each run
  // makes its own instance of it, with nothing asked of the server.
  const kProgram = 'tabrix.wasm';
  let compiled = null;
  function compile() {
    if (compiled === null) {
      compiled = WebAssembly.compileStreaming(
        fetch(kProgram, { credentials: 'same-origin' }).then((answer) => {
          if (!answer.ok) throw new Error(`${kProgram}: ${answer.status}`);
          return answer;
        }),
      );
      compiled.catch(() => (compiled = null));
    }
    return compiled;
  }
  compile();

  // What went wrong, where the reader looks: beside the terminal, in the
  // page's words, and the browser's own text as a detail behind them.
  function notice(words, detail) {
    const box = $('notice');
    const more = make('details');
    more.append(make('summary', '', say.detail), make('p', '', String(detail)));
    box.replaceChildren(make('p', '', words), more);
    box.hidden = false;
  }

  function run() {
    runs += 1;
    const thisRun = runs;
    keyboard.close();
    keyboard = makeKeyboard();
    document.body.dataset.run = String(thisRun);
    $('state').textContent = say.running;
    $('state').className = '';
    $('meaning').textContent = '';
    $('again').disabled = true;
    $('arithmetic').textContent = say.arithmeticNone;
    $('variable').textContent = '';
    delete document.body.dataset.status;
    document.body.dataset.phase = 'running';
    // The page's top, where the terminal and its prompt are.
    if (window.scrollY > 0) window.scrollTo({ top: 0, behavior: motion() });
    fitTerminal();
    term.focus();
    $('notice').hidden = true;
    compile()
      .then((module) =>
        window.createTabrix({
          instantiateWasm: (imports, receive) => {
            WebAssembly.instantiate(module, imports).then((instance) => receive(instance, module));
            return {};
          },
          terminal: term,
        keyboard: keyboard,
        environment: environment,
        onEnd: (end) => showEnd(thisRun, end),
        onCapabilities: (c) => describeArithmetic(c.unit),
        onVariable: describeVariable,
          print: (text) => console.log(text),
          printErr: (text) => console.error(text),
        }),
      )
      .catch((error) => {
        if (thisRun !== runs) return;
        const words = serverGone(error) ? say.serverGoneStart : say.couldNotStart;
        $('state').textContent = words;
        $('state').className = 'failed';
        notice(words, error.message || error);
        $('again').disabled = false;
        document.body.dataset.phase = 'failed';
      });
  }

  $('again').addEventListener('click', run);
  run();
})();
