// The updater's web page in headless Chromium, driven as a person would,
// against zvk-emulator on a VirMIDI card of the machine's real ALSA
// sequencer, behind Midi Through (which echoes every question) and a card
// where nothing answers: the page finds the module over Web MIDI, updates it,
// and says why when the card is taken away in the middle.

import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { Browser } from './devtools.mjs';
import {
  Emulator, bindCard, compareMemory, hasBrowser, hasSequencer, serve, skipUnless, unbindCard, virMidiCards,
} from './machine.mjs';

const webBuild = process.env.ZVK_WEB_BUILD ?? '';
const site = join(webBuild, 'site');
skipUnless([
  [hasSequencer, 'no ALSA sequencer (tests/vm/run_browser_tests.sh runs this in a virtual machine)'],
  [hasBrowser, 'no chromium-headless-shell'],
  [() => existsSync(join(site, 'index.html')), `no page in ${site} (set ZVK_WEB_BUILD to the web build)`],
  [() => virMidiCards().length >= 2 && readFileSync('/proc/asound/seq/clients', 'utf8').includes('Midi Through'),
    'needs Midi Through and two VirMIDI cards'],
]);

const kVersionLine = 'Ver 1.20 --> 1.30';
// A whole update with the check passes around it, under software emulation.
const kUpdateTime = 400_000;
// Every pair before the module's is given up after a second without an
// answer, but Chromium itself takes a while to list the ports in the machine.
const kFindTime = 120_000;

// What the page shows a person.
const kShown = `(() => {
  const element = (id) => document.getElementById(id);
  const visible = (id) => !!element(id) && element(id).getClientRects().length > 0;
  return {
    lines: ['line1', 'line2', 'line3'].map((id) => element(id).textContent),
    title: document.title,
    bar: { value: element('bar').value, max: element('bar').max },
    update: visible('update') && !element('update').disabled,
    log: visible('log'),
    notice: visible('notice') ? element('notice').textContent : '',
  };
})()`;

let browser;
let server;
// Card 0 stays silent; the module sits behind the next.
let moduleCard = virMidiCards()[1];
const emulators = [];

const shown = () => browser.evaluate(kShown);
const until = (what, isIt, timeout) =>
  browser.waitUntil(async () => { const page = await shown(); return isIt(page) && page; },
    { what, timeout, describe: shown });

async function startModule() {
  const emulator = await Emulator.start(['--rawmidi', moduleCard.rawDevice]);
  emulators.push(emulator);
  return emulator;
}

// The page shows the module's versions and offers Update beside them.
const untilOffered = () =>
  until(`"${kVersionLine}" with Update offered`, (page) => page.lines[0] === kVersionLine && page.update, kFindTime);
async function startUpdate() {
  await browser.click('#update');
  await until('the update begun', (page) => page.lines[1] === 'Updating ...', 30_000);
}

const untilWritten = (fraction) =>
  until(`${fraction * 100} % written`, (page) => page.bar.value >= fraction * page.bar.max, kUpdateTime);
// The second line once the update ended, whichever way.
const untilUpdateEnded = () =>
  until('the update\'s end', (page) => page.lines[1] !== 'Updating ...', kUpdateTime);

before(async () => {
  server = await serve(site);
  browser = await Browser.launch();
  await browser.grantPermissions(server.origin, ['midi', 'midiSysex']);
  await browser.navigate(`${server.origin}/`);
  // With the permission granted the page goes on by itself; the button, if
  // it still shows, only asks again.
  if (await browser.evaluate(`!!document.getElementById('allow-midi')?.getClientRects().length`))
    await browser.click('#allow-midi');
  await browser.waitFor(`document.getElementById('form').getClientRects().length > 0`,
    { timeout: kFindTime, describe: shown });
});

after(async () => {
  await browser?.close();
  server?.close();
  for (const emulator of emulators)
    await emulator.dispose();
});

// One update interrupted, one completed: a whole update lasts minutes in the
// virtual machine, so the steps share the page and go on from each other.
test('the page updates the module behind a VirMIDI card, also after the card went away mid-update', async (t) => {
  let failure;

  await t.test('it finds the module past Midi Through and a silent card, and shows an update\'s progress', async () => {
    await startModule();
    await untilOffered();
    await startUpdate();
    // A person sees the bar and the title fill; the screenshot is the README's.
    const underway = await untilWritten(0.2);
    assert.match(underway.title, /^\d+ % - /);
    mkdirSync(join(webBuild, 'screenshots'), { recursive: true });
    await browser.screenshot(join(webBuild, 'screenshots', 'zvk-updater-web.png'), 'main');
  });

  await t.test('taking the card away ends the update, and the page says why', async () => {
    // The module goes, then its card: the kernel lets the card go only once
    // the module's raw device is closed.
    const stopped = Date.now();
    assert.match(await emulators.at(-1).stop(), /stopped with 0 violations/);
    await unbindCard(moduleCard);
    failure = await untilUpdateEnded();
    console.log(`card taken away: "${failure.lines[1]}" after ${(Date.now() - stopped) / 1000} s;` +
      ` third line "${failure.lines[2]}"`);
    assert.match(failure.lines[1], /^Update failed: ./);
    assert.ok(failure.log, 'the log for support is offered');
  });

  await t.test('once the card is back the page finds the module again and a second update completes', async () => {
    moduleCard = await bindCard(moduleCard);
    const emulator = await startModule();
    // The failure stays on the second line until the next Update.
    assert.equal((await untilOffered()).lines[1], failure?.lines[1]);
    await startUpdate();
    assert.equal((await untilUpdateEnded()).lines[1], 'Completed.');
    assert.match(await emulator.stop(), /stopped with 0 violations/);
    assert.equal(compareMemory(emulator.memoryFile, 'updated'), 'equal', 'the module\'s memory');
  });
});
