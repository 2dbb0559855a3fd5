// The page on a phone and on a laptop, in each state a person meets: nothing
// wider than the window, and every button there to be clicked, not cut off
// or covered. Each state leaves a screenshot per size in the screenshots'
// folder (the second argument) to look at. And the progress bar as drawn, in
// the light and the dark colour scheme: what is still to come must not look
// written.

import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { Browser } from '../browser/devtools.mjs';
import {
  kQuickDemo, kVersionLine, requireBrowserAndSite, screenshotDir, serveSite, siteDir, untilShown,
} from './page_site.mjs';

requireBrowserAndSite();

const kSizes = [
  { name: 'phone', width: 390, height: 700, deviceScaleFactor: 2, mobile: true },
  { name: 'laptop', width: 1366, height: 768, deviceScaleFactor: 1, mobile: false },
];

let browser;
let server;

before(async () => {
  server = await serveSite(siteDir);
  browser = await Browser.launch();
  mkdirSync(screenshotDir, { recursive: true });
});

after(async () => {
  await browser?.close();
  server?.close();
});

// How far the page reaches past the window's right edge, and each button
// that is not wholly inside the window or whose middle another element covers.
const layoutFaults = (buttons) => browser.evaluate(`(() => {
  const width = window.innerWidth;
  const faults = [];
  const overflow = document.documentElement.scrollWidth - width;
  if (overflow > 0)
    faults.push('the page is ' + overflow + ' px wider than the window');
  for (const selector of ${JSON.stringify(buttons)}) {
    const button = document.querySelector(selector);
    button.scrollIntoView({ block: 'nearest', inline: 'nearest' });
    const box = button.getBoundingClientRect();
    if (box.width === 0 || box.left < 0 || box.right > width)
      faults.push(selector + ' lies from ' + box.left + ' to ' + box.right + ' px');
    const middle = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
    if (!button.contains(middle))
      faults.push(selector + ' is covered by ' + (middle ? middle.outerHTML.slice(0, 80) : 'nothing'));
  }
  window.scrollTo(0, 0);
  return faults;
})()`);

// Lets the page lay itself out and paint after a change of size or colours.
const nextFrames = () =>
  browser.evaluate('new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)))');

// For each size: the screenshot first, as the page stands, then the checks.
async function checkSizes(state, buttons) {
  for (const size of kSizes) {
    const { name, ...metrics } = size;
    await browser.send('Emulation.setDeviceMetricsOverride', metrics);
    await nextFrames();
    await browser.screenshot(join(screenshotDir, `page-${name}-${state}.png`));
    assert.deepEqual(await layoutFaults(buttons), [], `${state} on a ${name}`);
  }
}

test('the demo: its version line, an update underway, the failure with its reason', async () => {
  await browser.navigate(`${server.origin}/?${kQuickDemo}&fault=${encodeURIComponent('fail:write-block:60:Write Error')}`);
  await untilShown(browser, 'Update offered', (page) => page.lines[0] === kVersionLine && page.update);
  await checkSizes('ready', ['#update', '#close']);
  await browser.click('#update');
  await untilShown(browser, 'the bar a quarter full', (page) => page.bar.value >= page.bar.max / 4);
  await checkSizes('updating', ['#update', '#close']);
  await untilShown(browser, 'the failure', (page) => page.lines[1].startsWith('Update failed: ') && page.update, 60_000);
  await checkSizes('failed', ['#update', '#close']);
});

test('a module that is not found: the Ports... button and the port chooser', async () => {
  await browser.navigate(`${server.origin}/?demo&normal-mode`);
  await untilShown(browser, 'Ports...', (page) => page.ports, 60_000);
  await checkSizes('not-found', ['#update', '#ports', '#close']);
  await browser.click('#ports');
  await browser.waitFor('document.getElementById("chooser").open', { timeout: 10_000 });
  await checkSizes('ports', ['#chooser-use', '#chooser-all', '#chooser-cancel']);
});

test('the MIDI step: the button that asks, and the refusal', async () => {
  await browser.navigate(`${server.origin}/`);
  await untilShown(browser, 'the button that asks for MIDI', (page) => page.allowMidi !== null);
  await checkSizes('allow-midi', ['#allow-midi']);
  await browser.click('#allow-midi');
  await untilShown(browser, 'the refusal', (page) => page.notice !== '');
  await checkSizes('refused', ['#allow-midi']);
});

// The colours along the middle of the bar as the browser draws it: the page's
// background just left of it, then the bar at these fractions of its width.
async function barColours(fractions) {
  const box = await browser.evaluate(`(() => {
    const box = document.getElementById('bar').getBoundingClientRect();
    return { x: box.left - 6, y: box.top + box.height / 2, width: box.width + 6 };
  })()`);
  const { data } = await browser.send('Page.captureScreenshot',
    { format: 'png', clip: { ...box, height: 1, scale: 1 } });
  // The page decodes the screenshot for us.
  const row = await browser.evaluate(`(async () => {
    const image = new Image();
    image.src = 'data:image/png;base64,${data}';
    await image.decode();
    const context = new OffscreenCanvas(image.width, 1).getContext('2d');
    context.drawImage(image, 0, 0);
    return Array.from(context.getImageData(0, 0, image.width, 1).data);
  })()`);
  const at = (x) => row.slice(4 * Math.round(x), 4 * Math.round(x) + 3);
  return { background: at(0), bar: fractions.map((fraction) => at(6 + fraction * (box.width - 7))) };
}

const distance = (a, b) => Math.hypot(...a.map((value, n) => value - b[n]));

test('the bar: what is still to write stands out from the page less than what is written, in either colour scheme', async () => {
  const kSchemes = ['light', 'dark'];
  const setScheme = async (scheme) => {
    await browser.send('Emulation.setEmulatedMedia', { features: [{ name: 'prefers-color-scheme', value: scheme }] });
    await nextFrames();
  };
  await browser.send('Emulation.clearDeviceMetricsOverride');
  await browser.navigate(`${server.origin}/?${kQuickDemo}`);
  await untilShown(browser, 'Update offered', (page) => page.lines[0] === kVersionLine && page.update);
  const empty = {};
  for (const scheme of kSchemes) {
    await setScheme(scheme);
    empty[scheme] = await barColours([0.5]);
  }
  await browser.click('#update');
  await untilShown(browser, 'the bar a tenth full', (page) => page.bar.value >= page.bar.max / 10, 60_000);
  const underway = {};
  for (const scheme of kSchemes) {
    await setScheme(scheme);
    underway[scheme] = await barColours([0.03, 0.95]);
  }
  await setScheme('light');
  const faults = [];
  for (const scheme of kSchemes) {
    const { background, bar: [filled, unfilled] } = underway[scheme];
    const emptyBar = empty[scheme].bar[0];
    const seen = JSON.stringify({ background, filled, unfilled, emptyBar });
    if (distance(unfilled, background) >= distance(filled, background))
      faults.push(`${scheme}, the rest of a bar underway: ${seen}`);
    if (distance(emptyBar, empty[scheme].background) >= distance(filled, background))
      faults.push(`${scheme}, an empty bar: ${seen}`);
  }
  assert.deepEqual(faults, []);
});
