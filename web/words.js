// The page's own words, in English and in Spanish: its labels, its
// statuses, the meanings of the exit statuses, its hints. The program's
// dialogue is the program's own and is never translated. The page takes the
// first of the browser's languages that it has, English without one.
'use strict';

(function () {
  // 1037735 as 1,037,735 (English) or 1.037.735 (Spanish, which groups a
  // number of five digits or more); without the locale's formatter, whose
  // first use costs the page more than a whole table.
  const grouping = (separator, least) => (n) => {
    const text = String(n);
    return text.length < least ? text : text.replace(/\B(?=(\d{3})+(?!\d))/g, separator);
  };

  const en = {
    lang: 'en',
    grouped: grouping(',', 4),
    subtitle: 'a cosine table for the PIC assembler',
    overHttpTitle: 'This page must be served over HTTP',
    overHttpWhy:
      'Opened from the disk (a file:// address), the browser does not let the page load its program, so it cannot run here.',
    overHttpHow: 'From the source folder, build and serve the site, then open the address it prints:',
    overHttpOr: "or, in this folder, start any static server, such as Python's, then open http://localhost:8000/:",
    terminal: 'terminal',
    terminalInput: 'terminal input',
    terminalRows: "the terminal's rows",
    said: 'what the program writes, line by line',
    tooMuchOutput: "Too much output to announce: read the terminal's rows.",
    keys: 'keys',
    keyBackspace: 'Backspace',
    keyEnter: 'Enter',
    guide: 'what the program asks',
    tap: 'Tap the terminal to type.',
    glossName:
      'Choose a file name, valid for DOS, for the cosine from 0 to π. The table is offered below under that name; an empty name writes it into the terminal.',
    glossSteps:
      "Choose how many steps to use: the table's rows, from cos 0 (255) down to cos π (0). Up to 256 rows fit the shortest lookup routine.",
    manual: 'The manual',
    loading: 'Loading…',
    again: 'Run again',
    madeTitle: 'Tables made in this page',
    kept: (count, megabytes) =>
      `The newest ${count} tables stay here, newest first, up to ${megabytes} MB in all, until the page is closed.`,
    none: 'None yet.',
    letGo: (n) =>
      (n === 1 ? 'One older table was' : `${n} older tables were`) +
      ' let go, to keep the memory the page takes bounded.',
    arithmeticNone: 'Arithmetic: not yet chosen.',
    arithmeticUnit: 'Arithmetic: the floating-point unit.',
    arithmeticSoftware: "Arithmetic: the program's software arithmetic (WebAssembly has no floating-point unit).",
    variableNone: 'Variable 87: not in the environment (add ?87=Y or ?87=N to the address to give it).',
    variableGiven: (value) => `Variable 87: ${JSON.stringify(value)}, from the address, read by the program.`,
    running: 'Running: answer in the terminal.',
    couldNotStart: 'The program could not start. Reload the page to try again.',
    serverGoneStart:
      'The program could not start: the server that sent this page does not answer. Reload the page once the server is back (make serve-web starts it).',
    detail: 'What the browser said',
    failedAfterStart: 'The program failed after it started. Run again starts a fresh run.',
    endedWith: (status) => `The program ended with exit status ${status}. `,
    tableFirst: (name) => `The table ${name} is the first in the list below.`,
    tableClosedFirst: (name) => `The table was completed and closed first: ${name} is the first in the list below.`,
    discarded: (name) => `The table went to ${name}: it was discarded, and nothing is kept of it.`,
    intoTerminalNamed: (name) => `The table was written into the terminal (${name}).`,
    intoTerminal: 'The table was written into the terminal; it is the first in the list below.',
    notCompleted: (name) => `The file ${name} was not completed: it is not offered.`,
    noFile: 'No file was written.',
    download: 'Download',
    bytes: (n) => `${n} bytes`,
    exitStatus: 'exit status',
    closedBeforeFailure: 'closed before the program failed',
    writtenIntoTerminal: 'written into the terminal',
    plotLabel: (name, rows, middle) =>
      `plot of ${name}: the value, 0 to 255, of each of its ${rows} rows` +
      (middle >= 0 ? `, the middle row ${middle} marked` : ''),
    row: (n) => `row ${n}`,
    previewOf: (name) => `preview of ${name}`,
    previewAll: (lines) => `Its ${lines} lines:`,
    previewFirst: (shown, lines) => `Its first ${shown} of ${lines} lines:`,
    copy: 'Copy',
    copied: (size) => ` Copied, ${size} bytes with CR LF line ends.`,
    copyByHand: (touch) =>
      ' This browser does not let the page copy here: the text is selected in the box below; ' +
      (touch ? 'touch and hold it and choose Copy.' : 'press Ctrl+C to copy it.'),
    copyBox: 'the text to copy',
    copyRoutine: 'Copy the routine',
    routineCopied: ' Copied.',
    useIt: 'Use it',
    familyLabel: 'PIC family:',
    families: {
      pic16: 'PIC16, classic mid-range (PIC16F84A, PIC16F628A, PIC16F877A…)',
      pic16e: 'PIC16F1xxx, enhanced mid-range (PIC16F1827, PIC16F1847…)',
      pic18: 'PIC18 (PIC18F452, PIC18F4550…)',
    },
    rows: (n) => `Rows: ${n}.`,
    wordsPic16: (n) => `Program memory: ${n} words for the table, one Retlw a row.`,
    wordsPic18: (n, bytes) => `Program memory: ${n} words (${bytes} bytes) for the table, one Retlw of two bytes a row.`,
    indexReaches: (n) => `A W index reaches every row: yes, W holds 0 to 255 and the rows are 0 to ${n - 1}.`,
    indexShort: (n) =>
      `A W index reaches every row: no, W holds 0 to 255 and the rows go to ${n - 1}; this routine takes a 16-bit row in tab_row_h:tab_row_l.`,
    noRows: 'The table has no rows: there is nothing to read.',
    formShort:
      'PIC16, the short form: a jump by addwf PCL,f with the row in W. The routine\'s words and the table after them must not cross a 256-word boundary: the assembler stops with an error if they do.',
    formEnhancedShort:
      'Enhanced mid-range, the short form: a jump by brw with the row in W, one word, without PCLATH or alignment: the table may lie anywhere.',
    formEnhancedLong: (most) =>
      `Enhanced mid-range, the long form: a 16-bit row, PCLATH set with the carry and the row called by callw; the table may lie anywhere in the part's program memory, up to ${most} rows on the example's PIC16F1825 (8K words).`,
    formLong: (most) =>
      `PIC16F877A (8K words), the long form: a 16-bit row, PCLATH set with the carry; the table may lie anywhere, up to ${most} rows here.`,
    formPic18: (most) =>
      `PIC18F452 (32 KB), rows of two bytes: PCLATU and PCLATH set before the jump; up to ${most} rows here.`,
    fitsNeither: (n, pic16, pic18) =>
      `${n} rows fit neither a PIC16F877A (8K words: at most ${pic16} rows with this routine) nor a PIC18F452 (32 KB: at most ${pic18} rows). Choose fewer steps.`,
    routineFrom: 'The routine, from',
    routineOf: (file) => `routine of ${file}`,
    routineMissing: (file, gone) =>
      gone
        ? `The routine of ${file} could not be read: the server that sent this page does not answer. Reload the page once the server is back.`
        : `The routine is missing: this site has no ${file}.`,
    meaningUnknown: 'an error without a meaning in the table',
    meanings: {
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
    },
  };

  const es = {
    lang: 'es',
    grouped: grouping('.', 5),
    subtitle: 'una tabla de cosenos para el ensamblador de PIC',
    overHttpTitle: 'Esta página se tiene que servir por HTTP',
    overHttpWhy:
      'Abierta desde el disco (una dirección file://), el navegador no deja que la página cargue su programa, y aquí no puede funcionar.',
    overHttpHow: 'Desde la carpeta de las fuentes, construya y sirva el sitio, y abra la dirección que muestra:',
    overHttpOr: 'o, en esta carpeta, arranque cualquier servidor estático, como el de Python, y abra http://localhost:8000/:',
    terminal: 'terminal',
    terminalInput: 'entrada del terminal',
    terminalRows: 'las filas del terminal',
    said: 'lo que escribe el programa, línea a línea',
    tooMuchOutput: 'Hay demasiada salida para leerla en voz alta: lea las filas del terminal.',
    keys: 'teclas',
    keyBackspace: 'Retroceso',
    keyEnter: 'Intro',
    guide: 'lo que pregunta el programa',
    tap: 'Toque el terminal para escribir.',
    glossName:
      'Un nombre de archivo válido para DOS, para el coseno de 0 a π. La tabla se ofrece abajo con ese nombre; un nombre vacío la escribe en el terminal.',
    glossSteps:
      'Cuántos pasos usar: las filas de la tabla, de cos 0 (255) a cos π (0). Hasta 256 filas caben en la rutina de consulta más corta.',
    manual: 'El manual (en inglés)',
    loading: 'Cargando…',
    again: 'Ejecutar de nuevo',
    madeTitle: 'Tablas hechas en esta página',
    kept: (count, megabytes) =>
      `Las ${count} tablas más recientes se quedan aquí, la más reciente primero, hasta ${megabytes} MB en total, mientras la página esté abierta.`,
    none: 'Ninguna todavía.',
    letGo: (n) =>
      (n === 1 ? 'Se descartó la tabla más antigua' : `Se descartaron las ${n} tablas más antiguas`) +
      ' para que la página no ocupe más memoria de la cuenta.',
    arithmeticNone: 'Aritmética: aún no elegida.',
    arithmeticUnit: 'Aritmética: la unidad de coma flotante.',
    arithmeticSoftware: 'Aritmética: la aritmética por software del programa (WebAssembly no tiene unidad de coma flotante).',
    variableNone: 'Variable 87: no está en el entorno (para darle un valor, añada ?87=Y o ?87=N a la dirección).',
    variableGiven: (value) => `Variable 87: ${JSON.stringify(value)}, de la dirección, leída por el programa.`,
    running: 'En marcha: conteste en el terminal.',
    couldNotStart: 'El programa no pudo arrancar. Vuelva a cargar la página para intentarlo de nuevo.',
    serverGoneStart:
      'El programa no pudo arrancar: el servidor que envió esta página no responde. Vuelva a cargar la página cuando el servidor esté otra vez en marcha (make serve-web lo arranca).',
    detail: 'Lo que dijo el navegador',
    failedAfterStart: 'El programa falló después de arrancar. Ejecutar de nuevo empieza una ejecución nueva.',
    endedWith: (status) => `El programa terminó con el estado de salida ${status}. `,
    tableFirst: (name) => `La tabla ${name} es la primera de la lista de abajo.`,
    tableClosedFirst: (name) => `La tabla se completó y se cerró antes: ${name} es la primera de la lista de abajo.`,
    discarded: (name) => `La tabla fue a ${name}: se descartó y no se guarda nada de ella.`,
    intoTerminalNamed: (name) => `La tabla se escribió en el terminal (${name}).`,
    intoTerminal: 'La tabla se escribió en el terminal; es la primera de la lista de abajo.',
    notCompleted: (name) => `El archivo ${name} no se completó: no se ofrece.`,
    noFile: 'No se escribió ningún archivo.',
    download: 'Descargar',
    bytes: (n) => `${n} bytes`,
    exitStatus: 'estado de salida',
    closedBeforeFailure: 'cerrada antes de que el programa fallara',
    writtenIntoTerminal: 'escrita en el terminal',
    plotLabel: (name, rows, middle) =>
      `gráfica de ${name}: el valor, de 0 a 255, de cada una de sus ${rows} filas` +
      (middle >= 0 ? `, marcada la fila central ${middle}` : ''),
    row: (n) => `fila ${n}`,
    previewOf: (name) => `vista previa de ${name}`,
    previewAll: (lines) => `Las ${lines} líneas:`,
    previewFirst: (shown, lines) => `Las primeras ${shown} de sus ${lines} líneas:`,
    copy: 'Copiar',
    copied: (size) => ` Copiada, ${size} bytes con finales de línea CR LF.`,
    copyByHand: (touch) =>
      ' Este navegador no deja que la página copie aquí: el texto está seleccionado en el cuadro de abajo; ' +
      (touch ? 'manténgalo pulsado y elija Copiar.' : 'pulse Ctrl+C para copiarlo.'),
    copyBox: 'el texto para copiar',
    copyRoutine: 'Copiar la rutina',
    routineCopied: ' Copiada.',
    useIt: 'Cómo usarla',
    familyLabel: 'Familia de PIC:',
    families: {
      pic16: 'PIC16, gama media clásica (PIC16F84A, PIC16F628A, PIC16F877A…)',
      pic16e: 'PIC16F1xxx, gama media mejorada (PIC16F1827, PIC16F1847…)',
      pic18: 'PIC18 (PIC18F452, PIC18F4550…)',
    },
    rows: (n) => `Filas: ${n}.`,
    wordsPic16: (n) => `Memoria de programa: ${n} palabras para la tabla, un Retlw por fila.`,
    wordsPic18: (n, bytes) =>
      `Memoria de programa: ${n} palabras (${bytes} bytes) para la tabla, un Retlw de dos bytes por fila.`,
    indexReaches: (n) => `Un índice en W llega a todas las filas: sí, W va de 0 a 255 y las filas de 0 a ${n - 1}.`,
    indexShort: (n) =>
      `Un índice en W llega a todas las filas: no, W va de 0 a 255 y las filas llegan a ${n - 1}; esta rutina toma una fila de 16 bits en tab_row_h:tab_row_l.`,
    noRows: 'La tabla no tiene filas: no hay nada que leer.',
    formShort:
      'PIC16, la forma corta: un salto con addwf PCL,f y la fila en W. Las palabras de la rutina y la tabla que las sigue no deben cruzar un límite de 256 palabras: si lo cruzan, el ensamblador se detiene con un error.',
    formEnhancedShort:
      'Gama media mejorada, la forma corta: un salto con brw y la fila en W, de una sola palabra, sin PCLATH ni alineación: la tabla puede estar en cualquier sitio.',
    formEnhancedLong: (most) =>
      `Gama media mejorada, la forma larga: una fila de 16 bits, PCLATH con el acarreo y la fila llamada con callw; la tabla puede estar en cualquier sitio de la memoria de programa del PIC, hasta ${most} filas en el PIC16F1825 del ejemplo (8K palabras).`,
    formLong: (most) =>
      `PIC16F877A (8K palabras), la forma larga: una fila de 16 bits, PCLATH con el acarreo; la tabla puede estar en cualquier sitio, hasta ${most} filas aquí.`,
    formPic18: (most) =>
      `PIC18F452 (32 KB), filas de dos bytes: PCLATU y PCLATH antes del salto; hasta ${most} filas aquí.`,
    fitsNeither: (n, pic16, pic18) =>
      `${n} filas no caben ni en un PIC16F877A (8K palabras: como mucho ${pic16} filas con esta rutina) ni en un PIC18F452 (32 KB: como mucho ${pic18} filas). Elija menos pasos.`,
    routineFrom: 'La rutina, tomada de',
    routineOf: (file) => `rutina de ${file}`,
    routineMissing: (file, gone) =>
      gone
        ? `No se pudo leer la rutina de ${file}: el servidor que envió esta página no responde. Vuelva a cargar la página cuando el servidor esté otra vez en marcha.`
        : `Falta la rutina: este sitio no tiene ${file}.`,
    meaningUnknown: 'un error sin significado en la tabla',
    meanings: {
      0: 'el final normal',
      3: 'ruta no encontrada, no existe una carpeta con ese nombre',
      4: 'demasiados archivos abiertos',
      5: 'acceso denegado, el nombre de una carpeta, una ruta a través de un archivo, o un dispositivo sin nada detrás en la página',
      6: 'identificador no válido',
      8: 'memoria insuficiente',
      101: 'error de escritura en disco, la memoria de la página tomó menos bytes de los que recibió',
      106: 'número no válido, la respuesta a ¿Pasos? no es un número',
      150: 'disco protegido contra escritura',
      152: 'unidad no preparada',
      160: 'fallo de escritura en el dispositivo',
      162: 'fallo general',
      200: 'división por cero, en la aritmética por software con 1 paso',
      202: 'desbordamiento de la pila',
      205: 'desbordamiento de coma flotante, un valor fuera del rango del real de 6 bytes',
      207: 'operación de coma flotante no válida',
      255: 'Ctrl-C, la tecla de interrupción',
    },
  };

  // Puts the words into the page: its language, the text of each element
  // that names its words (data-say; a function of the numbers in
  // data-args), and each name (data-say-label).
  function apply(document) {
    document.documentElement.lang = this.lang;
    for (const element of document.querySelectorAll('[data-say]')) {
      const words = this[element.dataset.say];
      const args = (element.dataset.args || '').split(' ').filter((a) => a !== '').map(Number);
      if (typeof words === 'string') element.textContent = words;
      else if (typeof words === 'function') element.textContent = words(...args);
    }
    for (const element of document.querySelectorAll('[data-say-label]')) {
      element.setAttribute('aria-label', this[element.dataset.sayLabel]);
    }
  }
  en.apply = apply;
  es.apply = apply;

  const kLanguages = { en, es };

  // The first of the browser's languages the page has.
  function chosen(languages) {
    for (const tag of languages) {
      const primary = String(tag).toLowerCase().split('-')[0];
      if (primary in kLanguages) return kLanguages[primary];
    }
    return en;
  }

  const languages = navigator.languages && navigator.languages.length > 0 ? navigator.languages : [navigator.language];
  window.tabrixWords = chosen(languages);
  // For the build, which writes the page in each language.
  window.tabrixLanguages = kLanguages;
})();
