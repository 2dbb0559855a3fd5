// The page around the updater's program: what it needs before the program
// starts (a secure page, Web MIDI with system exclusive messages, no other
// tab of the updater), and the form the program shows itself in.
'use strict';

(() => {
  const $ = (id) => document.getElementById(id);
  const query = new URLSearchParams(location.search);
  const isDemo = query.has('demo');
  // Every program of the updater takes the same guard.
  const kLockName = 'hBroxHandle';

  let program = null;  // the loaded program (its module)
  let page = 0;        // the running program's address in it
  let releaseLock = () => {};
  let guardLeaving = false;
  let baseTitle = document.title;
  let titleProgress = -1;
  let logPath = '';

  function tell(text) {
    const notice = $('notice');
    notice.textContent = text;
    notice.hidden = !text;
  }

  function renderTitle() {
    document.title = titleProgress >= 0 ? `${titleProgress} % - ${baseTitle}` : baseTitle;
  }

  // The demo's options as the programs take them: ?demo&fault=...&latency=5&normal-mode.
  function demoArgs() {
    const args = ['--demo'];
    for (const [key, value] of query) {
      if (key === 'demo')
        continue;
      args.push('--' + key);
      if (value !== '')
        args.push(value);
    }
    return args;
  }

  // ---- What the program calls: Module.zvkPage --------------------------------

  const chooser = { inputs: [], outputs: [], pairs: [] };

  function fillList(select, rows) {
    select.replaceChildren(...rows.map((row) => new Option(row.text)));
  }

  // The bar is drawn a few times a second, and at once when empty or full:
  // each new value costs the browser a frame, and where frames are slow to
  // make, one after every reply held the next request back.
  const kBarIntervalMs = 250;
  let barValue = 0;
  let barTimer;

  function drawBar() {
    clearTimeout(barTimer);
    barTimer = undefined;
    $('bar').value = barValue;
  }

  const zvkPage = {
    setLine(text, nLine) { $('line' + (nLine + 1)).textContent = text; },
    setLineTip(text, nLine) { $('line' + (nLine + 1)).title = text; },
    offerLog(path) {
      logPath = path;
      $('log').hidden = !path;
    },
    enableButton(id, bEnable) { $(id).disabled = !bEnable; },
    focusButton(id) { $(id).focus(); },
    setProgressRange(_, nMax) {
      $('bar').max = Math.max(1, nMax);
      drawBar();
    },
    setProgressPos(_, nPos) {
      barValue = nPos;
      if (nPos <= 0 || nPos >= $('bar').max)
        drawBar();
      else if (barTimer === undefined)
        barTimer = setTimeout(drawBar, kBarIntervalMs);
    },
    setProgressColor(_, nRed, nGreen, nBlue) { $('bar').style.setProperty('--bar-fill', `rgb(${nRed}, ${nGreen}, ${nBlue})`); },
    showPortsButton(_, bShow) { $('ports').hidden = !bShow; },
    guardLeaving(_, bGuard) { guardLeaving = !!bGuard; },
    setTitle(text) {
      baseTitle = text;
      renderTitle();
    },
    setTitleProgress(_, nPercent) {
      titleProgress = nPercent;
      renderTitle();
    },
    show() {
      $('needs').hidden = true;
      $('form').hidden = false;
    },
    ended() {
      guardLeaving = false;
      for (const id of ['update', 'close', 'ports'])
        $(id).disabled = true;
      tell('The updater has ended. You can close this tab, or reload the page to start it again.');
    },
    warn(text) { tell(text); },
    refuse(text) { tell(`This page cannot start: ${text}.`); },
    quit() {
      // Let the handler that quit return before the program goes.
      setTimeout(() => {
        if (page)
          program._zvk_page_end(page);
        page = 0;
        releaseLock();
      });
    },
    chooserAdd(nList, text, nIn, nOut) {
      [chooser.inputs, chooser.outputs, chooser.pairs][nList].push({ text, nIn, nOut });
    },
    // Resolves to "use IN OUT", "all", or "" when cancelled.
    chooserAsk(currentIn, currentOut) {
      const dialog = $('chooser');
      const inputs = $('chooser-inputs');
      const outputs = $('chooser-outputs');
      const pairs = $('chooser-pairs');
      const rows = { inputs: chooser.inputs, outputs: chooser.outputs, pairs: chooser.pairs };
      chooser.inputs = [];
      chooser.outputs = [];
      chooser.pairs = [];
      fillList(inputs, rows.inputs);
      fillList(outputs, rows.outputs);
      fillList(pairs, rows.pairs);
      inputs.selectedIndex = rows.inputs.findIndex((row) => row.text === currentIn);
      outputs.selectedIndex = rows.outputs.findIndex((row) => row.text === currentOut);
      const update = () => { $('chooser-use').disabled = inputs.selectedIndex < 0 || outputs.selectedIndex < 0; };
      inputs.onchange = update;
      outputs.onchange = update;
      pairs.onchange = () => {
        const pair = rows.pairs[pairs.selectedIndex];
        inputs.selectedIndex = pair.nIn;
        outputs.selectedIndex = pair.nOut;
        update();
      };
      update();
      return new Promise((resolve) => {
        dialog.onclose = () => {
          const answer = dialog.returnValue;
          resolve(answer === 'use' ? `use ${inputs.selectedIndex} ${outputs.selectedIndex}` : answer);
        };
        dialog.returnValue = '';
        dialog.showModal();
      });
    },
  };

  // ---- The person's side -------------------------------------------------------

  const kButtons = { update: 0, close: 1, ports: 2 };
  for (const [id, nButton] of Object.entries(kButtons))
    $(id).addEventListener('click', () => { if (page) program._zvk_page_press(page, nButton); });

  $('log').addEventListener('click', () => {
    const text = program.FS.readFile(logPath);
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([text], { type: 'text/plain' }));
    link.download = logPath.split('/').pop();
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 10000);
  });

  window.addEventListener('beforeunload', (event) => {
    if (!guardLeaving)
      return;
    event.preventDefault();
    event.returnValue = '';
  });

  // ---- Starting ------------------------------------------------------------------

  async function start(midiAccess, args) {
    try {
      program = await createUpdater({ zvkPage, zvkMidiAccess: midiAccess });
    } catch (error) {
      tell(`The updater could not be loaded (${error}). Reload the page to try again.`);
      return;
    }
    page = await program.ccall('zvk_page_start', 'number', ['string'], [args.join('\n')], { async: true });
  }

  // Resolves once this tab holds the guard, which it keeps until the program ends.
  function takeInstanceLock() {
    if (!navigator.locks)
      return Promise.resolve();
    const hold = (resolve) => {
      resolve();
      return new Promise((release) => { releaseLock = release; });
    };
    return new Promise((resolve) => {
      navigator.locks.request(kLockName, { ifAvailable: true }, (lock) => {
        if (lock)
          return hold(resolve);
        tell('The updater is already open in another tab or window. Use that one, or close it: ' +
             'this page goes on by itself once it is closed.');
        navigator.locks.request(kLockName, () => {
          tell('');
          return hold(resolve);
        });
        return undefined;
      });
    });
  }

  function explainRefusal(error) {
    if (error && (error.name === 'NotAllowedError' || error.name === 'SecurityError'))
      return 'MIDI was not allowed, and without it the updater cannot reach the module. Allow MIDI ' +
             '(with system exclusive messages) for this site in the browser\'s site settings, ' +
             'reached through the icon left of the address, then reload the page.';
    // The browser's reason goes in brackets inside the sentence: without its own full stop.
    const reason = String((error && error.message) || error).replace(/\.+$/, '');
    return `The browser could not open this computer's MIDI system (${reason}). ` +
           'Check that the MIDI interface is connected and works, then reload the page.';
  }

  async function askForMidi() {
    $('allow-midi').disabled = true;
    let access;
    try {
      access = await navigator.requestMIDIAccess({ sysex: true });
    } catch (error) {
      $('allow-midi').disabled = false;
      tell(explainRefusal(error));
      return;
    }
    tell('');
    $('needs').hidden = true;
    await start(access, []);
  }

  async function midiPermission() {
    try {
      return (await navigator.permissions.query({ name: 'midi', sysex: true })).state;
    } catch (error) {
      return 'prompt';
    }
  }

  async function main() {
    // The demo's module is in the program: it needs no MIDI, so it runs over plain HTTP too.
    if (isDemo) {
      await start(null, demoArgs());
      return;
    }
    if (!window.isSecureContext) {
      tell('This page was opened over plain HTTP, where browsers give a page no MIDI. Open it over ' +
           'HTTPS, or from http://localhost on this computer.');
      return;
    }
    if (!navigator.requestMIDIAccess) {
      tell('This browser has no Web MIDI, which the updater needs. Open this page in Chrome, Edge, ' +
           'Opera or another Chromium-based browser; Firefox needs its Web MIDI add-on for this ' +
           'site; Safari has no Web MIDI.');
      return;
    }
    await takeInstanceLock();
    $('allow-midi').addEventListener('click', askForMidi);
    const permission = await midiPermission();
    if (permission === 'granted') {
      await askForMidi();
      return;
    }
    // Refused before: the browser will not ask again until the site's setting changes.
    if (permission === 'denied')
      tell(explainRefusal({ name: 'NotAllowedError' }));
    $('needs').hidden = false;
  }

  main();
})();
