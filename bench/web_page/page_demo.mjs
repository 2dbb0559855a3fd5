// The page's demo in headless Chromium, measured inside the page: the time
// from opening the page to the version line, and the whole update from the
// program's start (its form appearing) to "Completed.", with Update pressed
// the moment it is offered, as zvk-update --demo --yes does.
//   node page_demo.mjs SITE_DIR [ROUNDS] [DEMO QUERY]
// Prints one line per round and the medians, in milliseconds, as JSON last.

import { Browser } from '../../tests/browser/devtools.mjs';
import { serveFolder } from '../../tests/browser/static_server.mjs';

const [site, rounds = '3', query = 'demo'] = process.argv.slice(2);
const server = await serveFolder(site);
const url = `${server.origin}/?${query}`;

// Runs in the page before its scripts: watches the form and presses Update once.
const kWatch = `
  window.zvkBench = {};
  new MutationObserver(() => {
    const bench = window.zvkBench;
    const form = document.getElementById('form');
    if (!form) return;
    if (bench.start === undefined && !form.hidden) bench.start = performance.now();
    const line1 = document.getElementById('line1').textContent;
    if (bench.version === undefined && line1.startsWith('Ver ')) bench.version = performance.now();
    const update = document.getElementById('update');
    if (bench.pressed === undefined && bench.version !== undefined && !update.disabled) {
      bench.pressed = performance.now();
      update.click();
    }
    if (bench.done === undefined && document.getElementById('line2').textContent === 'Completed.')
      bench.done = performance.now();
  }).observe(document, { subtree: true, childList: true, attributes: true, characterData: true });`;

const median = (values) => values.sort((a, b) => a - b)[Math.floor(values.length / 2)];
const browser = await Browser.launch();
const results = [];
try {
  await browser.send('Page.addScriptToEvaluateOnNewDocument', { source: kWatch });
  for (let round = 1; round <= Number(rounds); ++round) {
    await browser.navigate(url);
    const bench = await browser.waitFor('window.zvkBench.done !== undefined && window.zvkBench',
      { timeout: 300_000, interval: 500 });
    const result = { toVersionLine: bench.version, wholeUpdate: bench.done - bench.start };
    results.push(result);
    console.log(`round ${round}: version line ${result.toVersionLine.toFixed(0)} ms after opening, ` +
                `whole update ${result.wholeUpdate.toFixed(0)} ms`);
  }
} finally {
  await browser.close();
  server.close();
}
console.log(JSON.stringify({
  toVersionLine: median(results.map((r) => r.toVersionLine)),
  wholeUpdate: median(results.map((r) => r.wholeUpdate)),
}));
