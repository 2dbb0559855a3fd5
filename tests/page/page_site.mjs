// What the page's tests share: the built site and the screenshots' folder
// (from the command line), a web server for the site on this machine, and
// what a person sees of the page, read in one go.

import { existsSync } from 'node:fs';
import { networkInterfaces } from 'node:os';
import { join } from 'node:path';
import { kHeadlessShell } from '../browser/devtools.mjs';
export { serveFolder as serveSite } from '../browser/static_server.mjs';

export const [siteDir = '', screenshotDir = ''] = process.argv.slice(2);

export const kBaseTitle = 'ZVK700 updater';
export const kVersionLine = 'Ver 1.20 --> 1.30';
export const kAllowMidi = 'Allow MIDI with system exclusive messages';
// The demo's module as fast as it goes: a whole update in seconds.
export const kQuickDemo = 'demo&byte-rate=1000000&write-time=0&latency=0';

// Ends the program with the status ctest counts as skipped when there is no
// browser or no built page.
export function requireBrowserAndSite() {
  const missing = !existsSync(kHeadlessShell) ? `no ${kHeadlessShell}`
    : !existsSync(join(siteDir, 'index.html')) ? `no built page in "${siteDir}" (the site folder is the first argument)`
      : '';
  if (missing) {
    console.log(`skipped: ${missing}`);
    process.exit(77);
  }
}


// One of this machine's own addresses that is not a loopback one, or nothing.
export function nonLoopbackAddress() {
  const addresses = Object.values(networkInterfaces()).flat().filter((a) => !a.internal);
  const usable = addresses.find((a) => a.family === 'IPv4') ??
    addresses.find((a) => a.family === 'IPv6' && !a.address.startsWith('fe80:'));
  return usable?.address;
}

// What the page shows a person: anything hidden reads as absent.
const kShown = `(() => {
  const element = (id) => document.getElementById(id);
  const visible = (id) => element(id).getClientRects().length > 0;
  return {
    title: document.title,
    notice: visible('notice') ? element('notice').textContent : '',
    allowMidi: visible('allow-midi') ? element('allow-midi').textContent : null,
    form: visible('form'),
    lines: ['line1', 'line2', 'line3'].map((id) => element(id).textContent),
    update: visible('update') && !element('update').disabled,
    close: visible('close') && !element('close').disabled,
    ports: visible('ports'),
    bar: { value: element('bar').value, max: element('bar').max },
  };
})()`;

export const shown = (browser) => browser.evaluate(kShown);

// Waits until what the page shows satisfies isIt and returns that.
export function untilShown(browser, what, isIt, timeout = 30_000) {
  return browser.waitUntil(async () => {
    const page = await shown(browser);
    return isIt(page) && page;
  }, { what, timeout, describe: () => shown(browser) });
}

// Whether the page would ask before it is left: it cancels beforeunload.
export const leavingIsGuarded = (browser) => browser.evaluate(`(() => {
  const event = new Event('beforeunload', { cancelable: true });
  window.dispatchEvent(event);
  return event.defaultPrevented;
})()`);
