// The steps before the updater runs, in headless Chromium on a machine
// without a MIDI system: the page asks for MIDI and says why it cannot go
// on when it gets none, and a second tab of the updater waits for the first.
// Each case is served from an origin of its own, so that a permission or a
// tab's guard of one case is not another's.

import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { Browser } from '../browser/devtools.mjs';
import {
  kAllowMidi, kQuickDemo, kVersionLine, nonLoopbackAddress, requireBrowserAndSite, serveSite, siteDir, untilShown,
} from './page_site.mjs';

requireBrowserAndSite();

let browser;
const servers = [];

before(async () => {
  browser = await Browser.launch();
});

after(async () => {
  await browser?.close();
  for (const server of servers)
    server.close();
});

async function newOrigin(host) {
  const server = await serveSite(siteDir, host);
  servers.push(server);
  return server.origin;
}

const kRefused = /^MIDI was not allowed, and without it the updater cannot reach the module\. Allow MIDI .*site settings/;

test('MIDI not allowed: the page offers to ask, and says how to allow it once refused', async (t) => {
  const cases = [
    // The person refused it before: the page says so at once, and the
    // browser refuses at once again.
    { name: 'refused before', setting: 'denied', saidAtOnce: true },
    // Never answered: headless Chromium refuses what it would ask.
    { name: 'never asked', setting: null, saidAtOnce: false },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const origin = await newOrigin();
      if (c.setting) {
        await browser.send('Browser.setPermission',
          { origin, permission: { name: 'midi', sysex: true }, setting: c.setting }, { onPage: false });
      }
      await browser.navigate(`${origin}/`);
      const asking = await untilShown(browser, 'the button that asks for MIDI', (page) => page.allowMidi !== null);
      assert.equal(asking.allowMidi, kAllowMidi);
      if (c.saidAtOnce)
        assert.match(asking.notice, kRefused);
      else
        assert.equal(asking.notice, '');
      await browser.click('#allow-midi');
      const refused = await untilShown(browser, 'a notice', (page) => page.notice !== '');
      assert.match(refused.notice, kRefused);
      assert.equal(refused.allowMidi, kAllowMidi, 'the button stays to ask again');
      assert.equal(refused.form, false, 'the form');
    });
  }
});

test('the page says why it cannot reach MIDI at all', async (t) => {
  const ownAddress = nonLoopbackAddress();
  const cases = [
    {
      name: 'a browser without Web MIDI',
      beforePage: 'delete Navigator.prototype.requestMIDIAccess;',
      notice: /^This browser has no Web MIDI, which the updater needs\. Open this page in Chrome, Edge, Opera/,
    },
    {
      name: 'plain HTTP on an address that is not this computer\'s loopback',
      host: ownAddress,
      skip: !ownAddress && 'this machine has no address but its loopback ones',
      notice: /^This page was opened over plain HTTP, where browsers give a page no MIDI\. Open it over HTTPS, or from http:\/\/localhost/,
    },
    {
      name: 'MIDI allowed, but the machine has no MIDI system',
      permissions: ['midi', 'midiSysex'],
      skip: existsSync('/dev/snd/seq') && 'this machine has a MIDI system (an ALSA sequencer)',
      // The browser's reason in brackets, the sentence going on after it.
      notice: /^The browser could not open this computer's MIDI system \([^()]*[^.]\)\. Check that the MIDI interface/,
    },
  ];
  for (const c of cases) {
    await t.test(c.name, { skip: c.skip }, async () => {
      const origin = await newOrigin(c.host);
      if (c.permissions)
        await browser.grantPermissions(origin, c.permissions);
      const script = c.beforePage && await browser.send('Page.addScriptToEvaluateOnNewDocument', { source: c.beforePage });
      try {
        await browser.navigate(`${origin}/`);
        const page = await untilShown(browser, 'a notice', (shownPage) => shownPage.notice !== '');
        assert.match(page.notice, c.notice);
        assert.equal(page.allowMidi, null, 'the button that asks for MIDI');
        assert.equal(page.form, false, 'the form');
      } finally {
        if (script)
          await browser.send('Page.removeScriptToEvaluateOnNewDocument', { identifier: script.identifier });
      }
    });
  }
});

test('the demo needs no MIDI: it runs over plain HTTP too', { skip: !nonLoopbackAddress() && 'no address but loopback' },
  async () => {
    await browser.navigate(`${await newOrigin(nonLoopbackAddress())}/?${kQuickDemo}`);
    const page = await untilShown(browser, 'the version line', (shownPage) => shownPage.lines[0] === kVersionLine);
    assert.equal(page.notice, '');
  });

// Opens the page in a tab of its own, as a person's click on a link would;
// the tab is kept in the page of this session as zvkTabs[n].
async function openTab(url) {
  const { exceptionDetails } = await browser.send('Runtime.evaluate', {
    expression: `(window.zvkTabs ??= []).push(window.open(${JSON.stringify(url)}))`, userGesture: true,
  });
  assert.equal(exceptionDetails, undefined, 'a tab opened');
}

const tabLines = () => browser.evaluate(
  'zvkTabs.map((tab) => tab.document.getElementById("line1")?.textContent ?? "")');

test('a second tab of the updater waits for the first and goes on by itself once it is closed', async () => {
  const origin = await newOrigin();
  const { targetId: first } = await browser.send('Target.createTarget', { url: `${origin}/` }, { onPage: false });
  try {
    // A page of the site that is not the updater sees when the first tab holds its guard.
    await browser.navigate(`${origin}/page.css`);
    await browser.waitFor('navigator.locks.query().then((locks) => locks.held.length > 0)', { timeout: 30_000 });
    await browser.navigate(`${origin}/`);
    const waiting = await untilShown(browser, 'a notice', (page) => page.notice !== '');
    assert.match(waiting.notice, /^The updater is already open in another tab or window\. .*goes on by itself once it is closed\.$/);
    assert.equal(waiting.allowMidi, null, 'the button that asks for MIDI');
  } finally {
    await browser.send('Target.closeTarget', { targetId: first }, { onPage: false });
  }
  const goneOn = await untilShown(browser, 'the MIDI step', (page) => page.allowMidi !== null);
  assert.equal(goneOn.notice, '');

  // The demo reaches no MIDI port: two demo tabs run beside this one.
  await openTab(`/?${kQuickDemo}`);
  await openTab(`/?${kQuickDemo}`);
  try {
    await browser.waitUntil(async () => (await tabLines()).every((line) => line === kVersionLine),
      { what: 'the version line in both demo tabs', timeout: 30_000, describe: tabLines });
  } finally {
    await browser.evaluate('zvkTabs.forEach((tab) => tab.close())');
  }
});
