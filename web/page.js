// The page: the terminal the program runs in, one run of the program at a
// time, and what a run leaves (its exit status, the table file).
'use strict';

(function () {
  const $ = (id) => document.getElementById(id);

  // The variable 87 from the address (?87=N) goes into the program's
  // environment; nothing else is taken from it.
  const params = new URLSearchParams(window.location.search);
  const environment = {};
  if (params.has('87')) environment['87'] = params.get('87');

  // The terminal makes its own style rules (sizes, colours) as style
  // elements, which the page's security policy does not apply: no inline
  // style is taken. The rules of the style elements inside the terminal's
  // own box are applied instead through the style sheet interface, which the
  // policy leaves to the page's own scripts.
  function adoptTerminalStyles(box) {
    const sheets = new Map();
    const update = () => {
      for (const element of [...sheets.keys()]) {
        if (!box.contains(element)) sheets.delete(element);
      }
      for (const element of box.querySelectorAll('style')) {
        let entry = sheets.get(element);
        if (entry === undefined) {
          entry = { sheet: new CSSStyleSheet(), text: null };
          sheets.set(element, entry);
        }
        if (entry.text !== element.textContent) {
          entry.text = element.textContent;
          entry.sheet.replaceSync(entry.text);
        }
      }
      document.adoptedStyleSheets = [...sheets.values()].map((entry) => entry.sheet);
    };
    new MutationObserver(update).observe(box, { subtree: true, childList: true, characterData: true });
  }
  adoptTerminalStyles($('terminal'));

  const term = new Terminal({
    cols: 80,
    rows: 25,
    scrollback: 1000,
    cursorBlink: true,
    fontFamily: 'DejaVu Sans Mono, Liberation Mono, monospace',
    fontSize: 15,
  });
  term.open($('terminal'));
  // For whoever inspects the page (its tests read the screen from here).
  window.tabrixTerminal = term;

  let downloadUrl = null;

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

  function baseName(name) {
    const parts = name.split('/');
    return parts[parts.length - 1];
  }

  function showEnd(end) {
    const state = $('state');
    document.body.dataset.status = String(end.status);
    describeArithmetic(end.unit);
    if (end.status !== 0) {
      state.textContent = 'The program ended with exit status ' + end.status + '. No file was written.';
      state.className = 'failed';
    } else if (end.file !== null) {
      state.textContent = 'The program ended with exit status 0. The table:';
      state.className = '';
      const blob = new Blob([end.file.bytes], { type: 'application/octet-stream' });
      downloadUrl = URL.createObjectURL(blob);
      const link = $('download');
      link.href = downloadUrl;
      link.download = baseName(end.file.name);
      // The name as typed, as text: it is never read as markup.
      $('file-name').textContent = end.file.name;
      $('file-size').textContent = end.file.bytes.length.toLocaleString('en-US') + ' bytes';
      $('file').hidden = false;
    } else {
      state.textContent = 'The program ended with exit status 0. The table was written into the terminal.';
      state.className = '';
    }
    document.body.dataset.phase = 'ended';
    $('again').disabled = false;
    $('again').focus();
  }

  function run() {
    if (downloadUrl !== null) URL.revokeObjectURL(downloadUrl);
    downloadUrl = null;
    $('file').hidden = true;
    $('download').removeAttribute('href');
    $('file-name').textContent = '';
    $('file-size').textContent = '';
    $('state').textContent = 'Running: answer in the terminal.';
    $('state').className = '';
    $('again').disabled = true;
    $('arithmetic').textContent = 'Arithmetic: not yet chosen.';
    $('variable').textContent = '';
    delete document.body.dataset.status;
    document.body.dataset.phase = 'running';
    term.focus();
    window.createTabrix({
      terminal: term,
      environment: environment,
      onEnd: showEnd,
      onCapabilities: (c) => describeArithmetic(c.unit),
      onVariable: describeVariable,
      print: (text) => console.log(text),
      printErr: (text) => console.error(text),
    }).catch((error) => {
      $('state').textContent = 'The program could not start: ' + error;
      $('state').className = 'failed';
      document.body.dataset.phase = 'failed';
    });
  }

  $('again').addEventListener('click', run);
  run();
})();
