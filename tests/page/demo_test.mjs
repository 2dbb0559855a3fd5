// The page's demo in headless Chromium, as a person sees it: an update that
// completes, updates that fail, and demo options the program cannot take.

import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { Browser } from '../browser/devtools.mjs';
import {
  kBaseTitle, kQuickDemo, kVersionLine, leavingIsGuarded, requireBrowserAndSite, serveSite, shown, siteDir,
  untilShown,
} from './page_site.mjs';

requireBrowserAndSite();

let browser;
let server;

before(async () => {
  server = await serveSite(siteDir);
  browser = await Browser.launch();
});

after(async () => {
  await browser?.close();
  server?.close();
});

const untilOffered = () =>
  untilShown(browser, `"${kVersionLine}" with Update offered`, (page) => page.lines[0] === kVersionLine && page.update);
const hasEnded = (page) => page.lines[1] === 'Completed.' || page.lines[1].startsWith('Update failed: ');

test('an update: the title counts, leaving asks first while it writes, Close ends the program', async () => {
  await browser.navigate(`${server.origin}/?${kQuickDemo}`);
  const ready = await untilOffered();
  assert.equal(ready.title, kBaseTitle);
  assert.equal(ready.notice, '');
  assert.equal(await leavingIsGuarded(browser), false, 'leaving asks before any update');

  await browser.click('#update');
  const underway = await untilShown(browser, 'a percentage in the title', (page) => / % - /.test(page.title));
  assert.match(underway.title, new RegExp(`^\\d{1,3} % - ${kBaseTitle}$`));
  assert.equal(underway.update, false, 'Update while it writes');
  assert.equal(underway.close, false, 'Close while it writes');

  // Leaving asks; the person stays, and the update goes on.
  const dialog = browser.nextEvent('Page.javascriptDialogOpening', 10_000);
  const leaving = browser.send('Page.navigate', { url: 'about:blank' });
  assert.equal((await dialog).type, 'beforeunload');
  await browser.send('Page.handleJavaScriptDialog', { accept: false });
  await leaving;
  assert.match(await browser.evaluate('location.search'), /^\?demo/, 'the page stayed');

  const percents = [];
  let filled = 0;
  const ended = await browser.waitUntil(async () => {
    const page = await shown(browser);
    const percent = / % - /.test(page.title) && Number.parseInt(page.title, 10);
    if (percent !== false)
      percents.push(percent);
    filled = Math.max(filled, page.bar.value / page.bar.max);
    return hasEnded(page) && page;
  }, { what: 'the update\'s end', timeout: 120_000, interval: 100, describe: () => shown(browser) });
  assert.equal(ended.lines[1], 'Completed.');
  // The title lets go of the percentage once the run has wound up.
  await untilShown(browser, 'the title without a percentage', (page) => page.title === kBaseTitle, 5_000);
  assert.equal(await leavingIsGuarded(browser), false, 'leaving asks after the update');
  assert.deepEqual(percents, [...percents].sort((a, b) => a - b), 'the title\'s percentage only grows');
  assert.ok(Math.max(...percents) - Math.min(...percents) >= 50, `the title followed the update: ${percents}`);
  // The bar has some room to spare at its end.
  assert.ok(filled >= 0.9, `the bar filled up to ${filled}`);

  await untilShown(browser, 'Close offered', (page) => page.close);
  await browser.click('#close');
  const closed = await untilShown(browser, 'the program\'s end', (page) => page.notice !== '');
  assert.match(closed.notice, /^The updater has ended\. .*reload the page/);
  assert.equal(closed.update || closed.close, false, 'buttons of an ended program');
  const noDialog = browser.nextEvent('Page.javascriptDialogOpening', 2_000).then(() => 'asked', () => 'left');
  await browser.navigate('about:blank');
  assert.equal(await noDialog, 'left');
});

test('an update that fails says why; the title and leaving are free again', async (t) => {
  const cases = [
    // The module refuses a block midway: it is offered again at once.
    { fault: 'fail:write-block:3:Write Error', line: 'Update failed: Write Error', offeredAgain: true },
    // The module's port goes away midway: the search starts over.
    { fault: 'unplug:download:100', line: 'Update failed: the MIDI connection was interrupted', offeredAgain: false },
  ];
  for (const c of cases) {
    await t.test(c.fault, async () => {
      await browser.navigate(`${server.origin}/?${kQuickDemo}&fault=${encodeURIComponent(c.fault)}`);
      await untilOffered();
      await browser.click('#update');
      await untilShown(browser, 'a percentage in the title', (page) => / % - /.test(page.title));
      const failed = await untilShown(browser, 'the update\'s end', hasEnded);
      assert.equal(failed.lines[1], c.line);
      assert.equal(failed.close, true, 'Close');
      await untilShown(browser, 'the title without a percentage', (page) => page.title === kBaseTitle, 5_000);
      assert.equal(await leavingIsGuarded(browser), false, 'leaving asks after the failure');
      if (c.offeredAgain) {
        const again = await untilOffered();
        assert.equal(again.lines[1], c.line, 'the failure stays until the next Update');
      } else {
        assert.notEqual(failed.lines[0], kVersionLine);
        assert.equal(failed.update, false, 'Update without a module');
      }
    });
  }
});

test('demo options the program cannot take: the page says it cannot start, and why', async (t) => {
  const cases = [
    { query: 'demo&latency=abc', why: '--latency: not a valid number: abc' },
    { query: 'demo&byte-rate', why: '--byte-rate needs a value' },
    { query: 'demo&colour=red', why: 'unknown option: --colour' },
  ];
  for (const c of cases) {
    await t.test(c.query, async () => {
      await browser.navigate(`${server.origin}/?${c.query}`);
      const refused = await untilShown(browser, 'a notice', (page) => page.notice !== '');
      assert.equal(refused.notice, `This page cannot start: ${c.why}.`);
      assert.equal(refused.form, false, 'the form');
    });
  }
});
