// The page: the terminal the program runs in, one run of the program at a
// time, and what the runs leave: the exit status with its meaning, and the
// newest tables made, each with its download, preview, plot, copy and the
// lookup routine that reads it on a PIC.
'use strict';

(function () {
  const $ = (id) => document.getElementById(id);
  const svgNs = 'http://www.w3.org/2000/svg';
  const say = window.tabrixWords;

  // The page's own words in the browser's language (words.js).
  document.documentElement.lang = say.lang;
  for (const element of document.querySelectorAll('[data-say]')) {
    const words = say[element.dataset.say];
    if (typeof words === 'string') element.textContent = words;
  }
  for (const element of document.querySelectorAll('[data-say-label]')) {
    element.setAttribute('aria-label', say[element.dataset.sayLabel]);
  }

  // How many tables the page keeps, and how many bytes of them in all:
  // each costs its bytes and about as much again in what shows it, and a
  // long session would otherwise grow without bound.
  const kKeepTables = 20;
  const kKeepMegabytes = 8;
  const kKeepBytes = kKeepMegabytes * 1024 * 1024;
  $('kept').textContent = say.kept(kKeepTables, kKeepMegabytes);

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

  // The rows' values, the middle row, the count of lines and where the
  // preview's lines end, read from the table's bytes. The searches run in
  // the browser's own code over the whole text at once: a loop of the
  // page's own through 32,767 lines took half as long again.
  const kRows = /^    Retlw 0x[0-9A-F]{2}(?:  ; \*\*\* Mitad)?/gm;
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

  // The lookup routines of examples/, one for each size of table, each
  // between its two marker lines; read once, when the first table asks.
  // The most rows each holds: a W index reaches 256; the long form's table
  // starts at 0x027 of the PIC16F877A's 8192 words, the PIC18F452's at
  // 0x0040 of its 32768 bytes, two a row.
  const kShortMost = 256;
  const kLongMost = 8192 - 0x27;
  const kPic18Most = (32768 - 0x40) / 2;
  const kRoutines = { short: 'examples/pic16-short.asm', long: 'examples/pic16-long.asm', pic18: 'examples/pic18.asm' };
  const routines = {};
  function routineOf(form) {
    if (!(form in routines)) {
      routines[form] = fetch(kRoutines[form])
        .then((answer) => {
          if (!answer.ok) throw new Error(String(answer.status));
          return answer.text();
        })
        .then((text) => {
          const lines = text.split('\n');
          const begins = lines.findIndex((line) => line.startsWith('; ---- routine begins'));
          const ends = lines.findIndex((line) => line.startsWith('; ---- routine ends'));
          if (begins < 0 || ends < begins) throw new Error('no routine');
          return lines.slice(begins + 1, ends).join('\n');
        });
    }
    return routines[form];
  }

  function formFor(rows) {
    if (rows === 0) return null;
    if (rows <= kShortMost) return 'short';
    if (rows <= kLongMost) return 'long';
    if (rows <= kPic18Most) return 'pic18';
    return null;
  }

  // "Use it": the facts of the table on a PIC, and the routine that reads
  // a table of its size.
  function useOf(rows) {
    const use = make('details', 'use');
    use.appendChild(make('summary', '', say.useIt));
    const form = formFor(rows);
    const facts = make('ul', 'facts');
    facts.appendChild(make('li', 'rows', say.rows(say.grouped(rows))));
    if (rows === 0) {
      facts.appendChild(make('li', 'form', say.noRows));
    } else if (form === null) {
      facts.appendChild(make('li', 'form', say.fitsNeither(say.grouped(rows), say.grouped(kLongMost), say.grouped(kPic18Most))));
    } else {
      facts.appendChild(
        make('li', 'words', form === 'pic18' ? say.wordsPic18(say.grouped(rows), say.grouped(2 * rows)) : say.wordsPic16(say.grouped(rows))),
      );
      facts.appendChild(make('li', 'index', rows <= 256 ? say.indexReaches(rows) : say.indexShort(rows)));
      const text = { short: say.formShort, long: say.formLong(say.grouped(kLongMost)), pic18: say.formPic18(say.grouped(kPic18Most)) };
      facts.appendChild(make('li', 'form', text[form]));
    }
    use.appendChild(facts);
    if (form === null) return use;
    use.dataset.form = form;
    const from = make('p', 'routine-from', say.routineFrom + ' ');
    const file = make('a', '', kRoutines[form]);
    file.href = kRoutines[form];
    file.download = baseName(kRoutines[form]);
    from.append(file, ':');
    const routine = make('pre', 'routine');
    routine.tabIndex = 0;
    use.append(from, routine);
    routineOf(form).then(
      (text) => {
        routine.textContent = text;
      },
      () => {
        routine.textContent = say.routineMissing(kRoutines[form]);
      },
    );
    return use;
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
      head.append(say.exitStatus + ' ', make('span', 'status', String(status)), ' — ');
      head.appendChild(make('span', 'meaning', meaningOf(status)));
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
    preview.setAttribute('aria-label', say.previewOf(table.name));
    item.appendChild(preview);

    const copy = make('button', 'copy', say.copy);
    copy.type = 'button';
    const copied = make('span', 'copied');
    copied.setAttribute('aria-live', 'polite');
    copy.addEventListener('click', () => {
      blobOf()
        .arrayBuffer()
        .then((buffer) => navigator.clipboard.writeText(new TextDecoder('latin1').decode(buffer)))
        .then(
          () => {
            copied.textContent = say.copied(size);
          },
          (error) => {
            copied.textContent = say.notCopied(error.message);
          },
        );
    });
    const actions = make('p');
    actions.append(copy, copied);
    item.appendChild(actions);

    item.appendChild(useOf(read.values.length));

    $('tables').prepend(item);
    $('none').hidden = true;
    kept.push({ item, download, size: bytes.length });
    keptBytes += bytes.length;
    boundTables();
    item.scrollIntoView({ behavior: motion(), block: 'start' });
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
      state.textContent = say.failedAfterStart(end.failure);
      state.className = 'failed';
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
        $('state').textContent = say.couldNotStart(error);
        $('state').className = 'failed';
        $('again').disabled = false;
        document.body.dataset.phase = 'failed';
      });
  }

  $('again').addEventListener('click', run);
  run();
})();
