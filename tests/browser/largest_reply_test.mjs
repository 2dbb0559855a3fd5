// The largest reply a module gives (a 0x8000-byte read, 37,459 bytes of
// system exclusive) through Chromium's Web MIDI input, from zvk-emulator on a
// VirMIDI card paced as a USB MIDI 1.0 interface delivers: about 3 KB/s from
// a module behind a 31.25 kbaud cable, about 64 KB/s (a 64-byte packet each
// millisecond frame) from a module on the bus itself. The emulator writes in
// bursts with pauses between them; pauses of a few milliseconds last longer
// under software emulation, so the bursts are a tenth or a hundredth of a
// second's worth, and the rate each reply came at is printed.
//
// Chromium's sequencer client keeps ALSA's input pool of 200 cells (about
// 5.5 KB): when it falls behind, pieces are lost without an error and the
// message it hands over is shorter, or glued to the next reply when the F7
// was lost. The updater rejects every reply whose length is not the one its
// request asked for, so what it relies on is that a cut reply never comes
// with the whole reply's length. How many arrive whole is printed.

import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { Browser } from './devtools.mjs';
import {
  Emulator, hasBrowser, hasSequencer, hasVirMidiCard, largestReplyMessages, serve, skipUnless, virMidiCards,
} from './machine.mjs';

skipUnless([
  [hasSequencer, 'no ALSA sequencer (tests/vm/run_browser_tests.sh runs this in a virtual machine)'],
  [hasBrowser, 'no chromium-headless-shell'],
  [hasVirMidiCard, 'no VirMIDI card'],
]);

const kMessages = largestReplyMessages();
const kReplyLength = kMessages.uploadReply.length / 2;

let browser;
let server;
const card = virMidiCards().at(-1);

before(async () => {
  server = await serve(import.meta.dirname);
  browser = await Browser.launch();
  await browser.grantPermissions(server.origin, ['midi', 'midiSysex']);
  await browser.navigate(`${server.origin}/largest_reply.html`);
  const opened = await browser.evaluate(`openPort(${JSON.stringify(card.portName)})`);
  assert.ok(opened.opened, `no port ${card.portName} among ${opened.inputs}`);
});

after(async () => {
  await browser?.close();
  server?.close();
});

// Reads the reply `count` times with the emulator paced so; the reply takes
// `seconds` at that pace. Resolves with the messages that came after each
// read (normally one).
async function readLargestReply(pace, count, seconds) {
  const emulator = await Emulator.start(['--rawmidi', card.rawDevice, '--pace', pace]);
  try {
    const exchange = (request, reply, wait) => browser.evaluate(
      `exchange(${JSON.stringify(request)}, ${JSON.stringify(reply)}, ${wait})`, wait + 60_000);
    const modeOn = await exchange(kMessages.modeOn, kMessages.modeOnReply, 10_000);
    assert.deepEqual(modeOn.map((message) => message.whole), [true], 'the reply to Update Mode On');
    const reads = [];
    for (let i = 0; i < count; ++i)
      reads.push(await exchange(kMessages.upload, kMessages.uploadReply, 2 * seconds * 1000 + 10_000));
    const report = await emulator.stop();
    assert.match(report, /with 0 violations/);
    return reads;
  } finally {
    await emulator.dispose();
  }
}

function expectNoCutReplyOfTheWholeLength(reads, what) {
  const messages = reads.flat();
  const whole = messages.filter((message) => message.whole);
  const others = messages.filter((message) => !message.whole).map((message) => message.length);
  const rates = whole.map((message) => kReplyLength / message.ms).sort((a, b) => a - b);
  console.log(`largest reply (${kReplyLength} bytes) ${what}: ${whole.length} of ${reads.length} whole` +
    (rates.length ? `, delivered at ${rates[0].toFixed(1)} to ${rates.at(-1).toFixed(1)} KB/s` : '') +
    (others.length ? `; other messages of ${others.join(', ')} bytes` : ''));
  for (const message of messages) {
    assert.ok(message.framed, 'every message runs from F0 to F7');
    assert.ok(message.whole || message.length !== kReplyLength,
      'a cut reply is shorter or longer than the whole one, never as long');
  }
  return whole.length;
}

// Every module behind a MIDI interface answers at this pace: Chromium keeps
// up with it, however long the reply.
test('at the pace of a 31.25 kbaud cable the largest reply arrives whole', async () => {
  // 320 bytes every 100 ms: at most 3.2 KB/s, about a cable's 3125 bytes/s.
  const reads = await readLargestReply('320:100', 3, kReplyLength / 3200);
  assert.equal(expectNoCutReplyOfTheWholeLength(reads, 'at 3.2 KB/s'), reads.length);
});

test('at the pace of a full-speed USB MIDI device a cut reply never has the whole length', async () => {
  // 640 bytes every 10 ms: at most 64 KB/s.
  const reads = await readLargestReply('640:10', 10, kReplyLength / 64_000);
  expectNoCutReplyOfTheWholeLength(reads, 'at 64 KB/s');
  assert.ok(reads.some((messages) => messages.length > 0), 'some reply arrives');
});
