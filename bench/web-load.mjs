// The page's first load on a slow network and a slow processor, as
// Chromium's DevTools applies them, from a fresh page with nothing cached:
//
//   make bench-web-load       (or: node bench/web-load.mjs [runs])
//
// Two profiles: Lighthouse's mobile one (562.5 ms a request, 1.47 Mbit/s
// down, the processor 4 times slower) and DevTools' Slow 3G (2 s a
// request, 50 KB/s, the processor as it is). For each, on a phone's screen
// (390 by 844, touch, Spanish), the median of the runs of: the first
// contentful paint; the first prompt ("¿Nombre? -->" in the terminal),
// both from the navigation's start on the page's clock; the bytes the
// page's requests took on the network; and the layout's cumulative shift
// until a second after the prompt. The goals: the prompt within 3 s on the
// first, 10 s on the second, at most 250 KB, a shift of at most 0.05.
import { loadavg } from 'node:os';

import { Site, kNameLine } from '../tests/web/harness.mjs';

const runs = Number(process.argv[2] || 5);
const kProfiles = [
  {
    name: "Lighthouse's mobile profile",
    network: { latency: 562.5, downloadThroughput: (1474.56 * 1024) / 8, uploadThroughput: (675 * 0.9 * 1024) / 8 },
    cpu: 4,
    goal: 3000,
  },
  {
    name: "DevTools' Slow 3G",
    network: { latency: 2000, downloadThroughput: 50 * 1024, uploadThroughput: 50 * 1024 },
    cpu: 1,
    goal: 10000,
  },
];
const kView = { width: 390, height: 844, touch: true };

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

async function loadOnce(site, profile) {
  let bytes = 0;
  let cdp = null;
  const before = async (page) => {
    cdp = await page.createCDPSession();
    await cdp.send('Network.enable');
    await cdp.send('Network.setCacheDisabled', { cacheDisabled: true });
    await cdp.send('Network.emulateNetworkConditions', { offline: false, ...profile.network });
    await cdp.send('Emulation.setCPUThrottlingRate', { rate: profile.cpu });
    cdp.on('Network.loadingFinished', (e) => (bytes += e.encodedDataLength));
    await page.evaluateOnNewDocument((line) => {
      window.loadTimes = { shift: 0, prompt: null };
      new PerformanceObserver((list) => {
        for (const e of list.getEntries()) if (!e.hadRecentInput) window.loadTimes.shift += e.value;
      }).observe({ type: 'layout-shift', buffered: true });
      const look = () => {
        const term = window.tabrixTerminal;
        if (term !== undefined) {
          const buffer = term.buffer.active;
          for (let i = 0; i < term.rows; i++) {
            if (buffer.getLine(buffer.viewportY + i)?.translateToString(true).startsWith(line)) {
              window.loadTimes.prompt = performance.now();
              return;
            }
          }
        }
        requestAnimationFrame(look);
      };
      requestAnimationFrame(look);
    }, kNameLine.trimEnd());
  };
  const s = await site.page('', site.url, { view: kView, language: 'es-ES,es', before, start: false });
  try {
    await s.page.waitForFunction(() => window.loadTimes && window.loadTimes.prompt !== null, { timeout: 120000, polling: 200 });
    const prompt = await s.page.evaluate(() => window.loadTimes.prompt);
    await s.page.waitForFunction((at) => performance.now() > at + 1000, { timeout: 60000, polling: 200 }, prompt);
    const times = await s.page.evaluate(() => ({
      ...window.loadTimes,
      paint: performance.getEntriesByName('first-contentful-paint')[0]?.startTime ?? null,
      requests: performance.getEntriesByType('resource').length + 1,
    }));
    await s.loaded;
    return { ...times, bytes };
  } finally {
    await cdp?.detach().catch(() => {});
    await s.close();
  }
}

const site = await Site.open();
try {
  console.log(`machine load before: ${loadavg().map((l) => l.toFixed(2)).join(' ')} (1, 5, 15 minutes)`);
  for (const profile of kProfiles) {
    const all = [];
    for (let i = 0; i < runs; i++) all.push(await loadOnce(site, profile));
    const m = (key) => median(all.map((r) => r[key]));
    const range = (key, digits = 0) => {
      const v = all.map((r) => r[key]).sort((a, b) => a - b);
      return `${v[0].toFixed(digits)} to ${v[v.length - 1].toFixed(digits)}`;
    };
    console.log(`${profile.name}, 390 by 844, es, median of ${runs}:`);
    console.log(`  first contentful paint:  ${m('paint').toFixed(0)} ms  (${range('paint')})`);
    console.log(`  first prompt:            ${m('prompt').toFixed(0)} ms  (${range('prompt')}; goal ${profile.goal} ms)`);
    console.log(`  transferred:             ${(m('bytes') / 1000).toFixed(1)} KB in ${m('requests')} requests  (goal 250 KB)`);
    console.log(`  cumulative layout shift: ${m('shift').toFixed(3)}  (${range('shift', 3)}; goal 0.05)`);
  }
  console.log(`machine load after: ${loadavg().map((l) => l.toFixed(2)).join(' ')}`);
} finally {
  await site.close();
}
