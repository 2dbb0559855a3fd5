// A small driver for headless Chromium over the DevTools protocol: the
// browser is started with --remote-debugging-pipe and reads commands from
// its fd 3 and answers on fd 4, each message one JSON text ended by a NUL.
// One page, driven as a person would: permissions granted up front,
// navigate, read the page, click, take a screenshot.

import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

export const kHeadlessShell = '/usr/lib/chromium/chromium-headless-shell';

export class Browser {
  #process;
  #profile;
  #toBrowser;
  #pending = new Map();
  #nextId = 1;
  #session = null;
  #waiters = [];
  #exited;
  // What the page said on its console and the exceptions it threw, for a
  // failing test's message.
  pageLog = [];
  // The end of the browser's standard error.
  stderr = '';

  // Starts the browser with an empty profile and opens one blank page. Under
  // software emulation the browser may take most of a minute to answer.
  static async launch({ program = kHeadlessShell, startTimeout = 120_000, width = 800, height = 600 } = {}) {
    const browser = new Browser(program, width, height);
    await browser.#openPage(startTimeout);
    return browser;
  }

  constructor(program, width, height) {
    this.#profile = mkdtempSync(join(tmpdir(), 'zvk-chromium-'));
    this.#process = spawn(program, [
      '--remote-debugging-pipe', '--no-sandbox', `--user-data-dir=${this.#profile}`,
      '--no-first-run', '--disable-gpu', `--window-size=${width},${height}`, 'about:blank',
    ], { stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe'] });
    this.#exited = new Promise((resolve) => this.#process.once('exit', resolve));
    this.#process.once('exit', (code, signal) => {
      for (const { reject } of this.#pending.values())
        reject(new Error(`the browser ended (${signal ?? code})`));
      this.#pending.clear();
    });
    this.#process.stderr.on('data', (data) => { this.stderr = (this.stderr + data).slice(-20_000); });
    this.#toBrowser = this.#process.stdio[3];
    let received = '';
    this.#process.stdio[4].on('data', (data) => {
      received += data.toString('utf8');
      let end;
      while ((end = received.indexOf('\0')) >= 0) {
        this.#dispatch(JSON.parse(received.slice(0, end)));
        received = received.slice(end + 1);
      }
    });
  }

  // Sends a command to the browser, or to the page when onPage; resolves
  // with its result.
  send(method, params = {}, { onPage = true, timeout = 60_000 } = {}) {
    const id = this.#nextId++;
    const message = { id, method, params };
    if (onPage && this.#session)
      message.sessionId = this.#session;
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => {
        this.#pending.delete(id);
        reject(new Error(`${method}: no answer within ${timeout} ms`));
      }, timeout);
      this.#pending.set(id, {
        resolve: (result) => { clearTimeout(timer); resolve(result); },
        reject: (error) => { clearTimeout(timer); reject(error); },
      });
      this.#toBrowser.write(JSON.stringify(message) + '\0');
    });
  }

  // Resolves with the parameters of the page's next event of that name.
  nextEvent(method, timeout = 60_000) {
    return new Promise((resolve, reject) => {
      const waiter = { method, resolve };
      const timer = setTimeout(() => {
        this.#waiters = this.#waiters.filter((w) => w !== waiter);
        reject(new Error(`no ${method} within ${timeout} ms`));
      }, timeout);
      waiter.resolve = (params) => { clearTimeout(timer); resolve(params); };
      this.#waiters.push(waiter);
    });
  }

  #dispatch(message) {
    if (message.id !== undefined) {
      const pending = this.#pending.get(message.id);
      this.#pending.delete(message.id);
      if (message.error)
        pending?.reject(new Error(`${message.error.message} (${message.error.code})`));
      else
        pending?.resolve(message.result);
      return;
    }
    if (message.method === 'Runtime.consoleAPICalled') {
      const text = message.params.args.map((arg) => arg.value ?? arg.description ?? arg.type).join(' ');
      this.pageLog.push(`console.${message.params.type}: ${text}`);
    } else if (message.method === 'Runtime.exceptionThrown') {
      const details = message.params.exceptionDetails;
      this.pageLog.push(`exception: ${details.exception?.description ?? details.text}`);
    }
    const ready = this.#waiters.filter((w) => w.method === message.method);
    this.#waiters = this.#waiters.filter((w) => w.method !== message.method);
    for (const waiter of ready)
      waiter.resolve(message.params);
  }

  async #openPage(startTimeout) {
    const { targetInfos } = await this.send('Target.getTargets', {}, { onPage: false, timeout: startTimeout });
    const page = targetInfos.find((target) => target.type === 'page');
    const { targetId } = page ?? await this.send('Target.createTarget', { url: 'about:blank' }, { onPage: false });
    ({ sessionId: this.#session } = await this.send('Target.attachToTarget', { targetId, flatten: true },
      { onPage: false }));
    await this.send('Page.enable');
    await this.send('Runtime.enable');
  }

  // Grants the origin (e.g. http://127.0.0.1:8000) these permissions, as a
  // person who allowed them before would have; Web MIDI with system
  // exclusive messages needs both 'midi' and 'midiSysex'.
  async grantPermissions(origin, permissions) {
    await this.send('Browser.grantPermissions', { origin, permissions }, { onPage: false });
  }

  async navigate(url, timeout = 120_000) {
    const loaded = this.nextEvent('Page.loadEventFired', timeout);
    const { errorText } = await this.send('Page.navigate', { url }, { timeout });
    if (errorText)
      throw new Error(`cannot open ${url}: ${errorText}`);
    await loaded;
  }

  // The value of a JavaScript expression in the page; a promise is awaited.
  async evaluate(expression, timeout = 60_000) {
    const { result, exceptionDetails } = await this.send('Runtime.evaluate',
      { expression, returnByValue: true, awaitPromise: true }, { timeout });
    if (exceptionDetails)
      throw new Error(`${expression}: ${exceptionDetails.exception?.description ?? exceptionDetails.text}`);
    return result.value;
  }

  // Calls check every interval until it gives something truthy and returns
  // that; on timeout fails naming what was awaited, with what describe()
  // says about the page then and the page's last console lines.
  async waitUntil(check, { timeout, what, interval = 250, describe = () => this.evaluate('document.body.innerText') }) {
    const deadline = Date.now() + timeout;
    for (;;) {
      const value = await check();
      if (value)
        return value;
      if (Date.now() > deadline) {
        const state = await describe().catch((error) => error.message);
        throw new Error(`not within ${timeout / 1000} s: ${what}\npage: ${JSON.stringify(state)}` +
          `\npage log:\n${this.pageLog.slice(-20).join('\n')}`);
      }
      await sleep(interval);
    }
  }

  // Waits until the expression is truthy in the page and returns its value.
  waitFor(expression, options) {
    return this.waitUntil(() => this.evaluate(expression), { what: expression, ...options });
  }

  // Clicks the middle of the element with the mouse, as a person does: a
  // hidden, disabled or covered element does not get the click.
  async click(selector) {
    const point = await this.evaluate(`(() => {
      const element = document.querySelector(${JSON.stringify(selector)});
      if (!element) return null;
      element.scrollIntoView({ block: 'center' });
      const box = element.getBoundingClientRect();
      return { x: box.left + box.width / 2, y: box.top + box.height / 2 };
    })()`);
    if (!point)
      throw new Error(`no ${selector} in the page`);
    await this.send('Input.dispatchMouseEvent', { type: 'mouseMoved', ...point });
    for (const type of ['mousePressed', 'mouseReleased'])
      await this.send('Input.dispatchMouseEvent', { type, ...point, button: 'left', clickCount: 1 });
  }

  // Saves what the page shows as a PNG file: the whole view, or only the
  // element the selector names with a margin around it.
  async screenshot(file, selector = null, margin = 16) {
    const params = { format: 'png' };
    if (selector) {
      const box = await this.evaluate(`(() => {
        const box = document.querySelector(${JSON.stringify(selector)}).getBoundingClientRect();
        return { x: box.left, y: box.top, width: box.width, height: box.height };
      })()`);
      const x = Math.max(0, box.x - margin);
      const y = Math.max(0, box.y - margin);
      params.clip = { x, y, width: box.x + box.width + margin - x, height: box.y + box.height + margin - y, scale: 1 };
    }
    const { data } = await this.send('Page.captureScreenshot', params);
    writeFileSync(file, Buffer.from(data, 'base64'));
  }

  async close() {
    await this.send('Browser.close', {}, { onPage: false, timeout: 10_000 }).catch(() => {});
    const ended = await Promise.race([this.#exited.then(() => true), sleep(10_000).then(() => false)]);
    if (!ended) {
      this.#process.kill('SIGKILL');
      await this.#exited;
    }
    rmSync(this.#profile, { recursive: true, force: true });
  }
}
