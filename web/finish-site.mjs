// The site's last steps, at build time, in the built folder:
//
//   node web/finish-site.mjs FOLDER
//
// The page in each of its languages, its words put in where the page
// names them, so that it reads in the browser's language from the first
// paint: index.html in English, index.LANG.html in each other (the server
// picks one by the request's languages; the script puts the words in
// again, for a server that does not). Then a compressed copy of each text
// file and of the program, FILE.gz and FILE.br, which the server sends to
// a browser that takes it.
import { createHash } from 'node:crypto';
import { readFileSync, readdirSync, statSync, writeFileSync } from 'node:fs';
import { extname, join } from 'node:path';
import { runInNewContext } from 'node:vm';
import { brotliCompressSync, constants, gzipSync } from 'node:zlib';

const folder = process.argv[2];
if (folder === undefined) {
  console.error('finish-site: give the built folder');
  process.exit(2);
}
const source = new URL('.', import.meta.url).pathname;

// The words of each language, as the page's script has them.
const context = { window: {}, navigator: { languages: ['en'] } };
runInNewContext(readFileSync(join(source, 'words.js'), 'utf8'), context);
const languages = context.window.tabrixLanguages;

const escapeText = (text) => text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
const escapeAttribute = (text) => escapeText(text).replace(/"/g, '&quot;');

// The page with the words put in: an element's whole text where it names
// its words by data-say (a function of the numbers in data-args), its
// aria-label where it names them by data-say-label, and the page's lang.
export function pageIn(html, say) {
  const text = html.replace(
    /<([a-z0-9]+)(\s[^>]*?\bdata-say="(\w+)"[^>]*)>([^<]*)<\/\1>/g,
    (whole, tag, attributes, key) => {
      const words = say[key];
      const args = (/\bdata-args="([^"]*)"/.exec(attributes)?.[1] ?? '').split(' ').filter((a) => a !== '').map(Number);
      const said = typeof words === 'function' ? words(...args) : words;
      if (typeof said !== 'string') throw new Error(`no words for ${key}`);
      return `<${tag}${attributes}>${escapeText(said)}</${tag}>`;
    },
  );
  const labelled = text.replace(/<[a-z0-9]+\s[^>]*\bdata-say-label="(\w+)"[^>]*>/g, (tag, key) => {
    if (typeof say[key] !== 'string') throw new Error(`no words for ${key}`);
    return tag.replace(/\baria-label="[^"]*"/, `aria-label="${escapeAttribute(say[key])}"`);
  });
  return labelled.replace(/<html lang="[^"]*">/, `<html lang="${say.lang}">`);
}

// The page's style sheets put in the page itself, in their order, so that
// its first paint waits for no request of theirs; the policy lets that one
// style in by its hash, and nothing else inline.
export function styleIn(html, readSheet) {
  const links = /(?:<link rel="stylesheet" href="([^"]+)">\n)+/;
  const found = links.exec(html);
  if (found === null) throw new Error('no style sheets in the page');
  const sheets = [...found[0].matchAll(/href="([^"]+)"/g)].map((m) => readSheet(m[1]));
  const style = '\n' + sheets.join('\n');
  const hash = createHash('sha256').update(style, 'utf8').digest('base64');
  const policy = /(<meta http-equiv="Content-Security-Policy" content="[^"]*style-src 'self')/;
  if (!policy.test(html)) throw new Error("no style-src 'self' in the page's policy");
  return html
    .replace(found[0], () => `<style>${style}</style>\n`)
    .replace(policy, (whole) => `${whole} 'sha256-${hash}'`);
}

const template = styleIn(readFileSync(join(source, 'index.html'), 'utf8'), (name) =>
  readFileSync(join(folder, name), 'utf8'),
);
for (const [lang, say] of Object.entries(languages)) {
  writeFileSync(join(folder, lang === 'en' ? 'index.html' : `index.${lang}.html`), pageIn(template, say));
}

const kCompressed = new Set(['.html', '.js', '.css', '.wasm', '.svg', '.txt']);
function compressIn(dir) {
  for (const name of readdirSync(dir)) {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) {
      compressIn(path);
      continue;
    }
    if (!kCompressed.has(extname(name))) continue;
    const bytes = readFileSync(path);
    writeFileSync(path + '.gz', gzipSync(bytes, { level: 9 }));
    writeFileSync(
      path + '.br',
      brotliCompressSync(bytes, {
        params: { [constants.BROTLI_PARAM_QUALITY]: 11, [constants.BROTLI_PARAM_SIZE_HINT]: bytes.length },
      }),
    );
  }
}
compressIn(folder);
