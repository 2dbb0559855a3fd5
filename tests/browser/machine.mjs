// What the browser tests use of the machine they run on (the virtual machine
// of tests/vm/run_browser_tests.sh): the ALSA sequencer with its VirMIDI
// cards, zvk-emulator on a card's raw device, the browser, a local web server
// for a page, and the native helper that judges the module's memory.

import { execFileSync, spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, readlinkSync, rmSync } from 'node:fs';
import { writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { basename, join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { kHeadlessShell } from './devtools.mjs';
export { serveFolder as serve } from './static_server.mjs';

// Ends the test program with the status ctest takes for skipped when the
// machine lacks something the tests need; each check is made only once the
// ones before it passed.
export function skipUnless(requirements) {
  for (const [present, missing] of requirements) {
    if (!present()) {
      console.log(`skipped: ${missing}`);
      process.exit(77);
    }
  }
}

export const hasSequencer = () => existsSync('/dev/snd/seq');
export const hasBrowser = () => existsSync(kHeadlessShell);
export const hasVirMidiCard = () => virMidiCards().length > 0;

// The VirMIDI cards in card order: the raw device zvk-emulator takes, the
// name its other side has among the browser's MIDI ports, and the platform
// device that unbinding takes away.
export function virMidiCards() {
  const cards = [];
  for (const entry of readdirSync('/sys/class/sound').filter((name) => /^card\d+$/.test(name))) {
    const device = basename(readlinkSync(`/sys/class/sound/${entry}/device`));
    if (!device.startsWith('snd_virmidi.'))
      continue;
    const card = Number(entry.slice(4));
    cards.push({ card, rawDevice: `hw:${card},0`, portName: `VirMIDI ${card}-0`, platformDevice: device });
  }
  return cards.sort((a, b) => a.card - b.card);
}

const kVirMidiDriver = '/sys/bus/platform/drivers/snd_virmidi';

// Takes the card away as unloading its driver would. The kernel waits until
// its raw device is closed, so whoever holds it must have let go.
export async function unbindCard(card, timeout = 30_000) {
  const unbound = writeFile(`${kVirMidiDriver}/unbind`, card.platformDevice);
  const late = sleep(timeout).then(() => { throw new Error(`unbinding ${card.platformDevice} still waits`); });
  await Promise.race([unbound, late]);
}

// Brings the card back; resolves with it as it then is (its number may differ).
export async function bindCard(card, timeout = 30_000) {
  await writeFile(`${kVirMidiDriver}/bind`, card.platformDevice);
  const deadline = Date.now() + timeout;
  for (;;) {
    const back = virMidiCards().find((c) => c.platformDevice === card.platformDevice);
    if (back && existsSync(`/dev/snd/midiC${back.card}D0`))
      return back;
    if (Date.now() > deadline)
      throw new Error(`${card.platformDevice} did not come back`);
    await sleep(100);
  }
}

// zvk-emulator on a raw MIDI device, its memory written into a file of its own
// when it stops.
export class Emulator {
  static async start(args, startTimeout = 30_000) {
    const emulator = new Emulator(args);
    const deadline = Date.now() + startTimeout;
    while (!emulator.#output.includes('ready')) {
      if (emulator.#exitCode !== undefined || Date.now() > deadline)
        throw new Error(`zvk-emulator ${args.join(' ')} did not start: ${emulator.#output}`);
      await sleep(50);
    }
    return emulator;
  }

  #child;
  #output = '';
  #exitCode;
  #exited;

  constructor(args) {
    this.dir = mkdtempSync(join(tmpdir(), 'zvk-emulator-'));
    this.memoryFile = join(this.dir, 'module.bin');
    this.#child = spawn(process.env.ZVK_EMULATOR, [...args, '--memory-file', this.memoryFile],
      { stdio: ['ignore', 'pipe', 'pipe'] });
    for (const stream of [this.#child.stdout, this.#child.stderr])
      stream.on('data', (data) => { this.#output += data; });
    this.#exited = new Promise((resolve) => this.#child.once('exit', (code, signal) => {
      this.#exitCode = code ?? signal;
      resolve();
    }));
  }

  // Ends it with SIGTERM and resolves with its report: the requests it
  // received and the violations it counted.
  async stop(timeout = 30_000) {
    this.#child.kill('SIGTERM');
    await Promise.race([this.#exited, sleep(timeout)]);
    if (this.#exitCode !== 0)
      throw new Error(`zvk-emulator ended with ${this.#exitCode}: ${this.#output}`);
    return this.#output;
  }

  // Kills it if it still runs and forgets its files.
  async dispose() {
    if (this.#exitCode === undefined) {
      this.#child.kill('SIGKILL');
      await this.#exited;
    }
    rmSync(this.dir, { recursive: true, force: true });
  }
}

// "equal" when the memory file holds what the module's memory must hold:
// 'updated' (both images in place, every other byte as it was) or 'factory'.
export function compareMemory(file, expected) {
  try {
    return execFileSync(process.env.ZVK_BROWSER_TEST_HELPER, ['memory', file, expected], { encoding: 'utf8' }).trim();
  } catch (error) {
    return (error.stdout || error.message).trim();
  }
}

export function largestReplyMessages() {
  return JSON.parse(execFileSync(process.env.ZVK_BROWSER_TEST_HELPER, ['largest-reply'], { encoding: 'utf8' }));
}

