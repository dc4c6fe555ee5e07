// page.js -- the page of a pelbrix program: starts its WebAssembly module and serves it as the
// screen, the keyboard, the speaker and the console (the calls of src/host/web/page.cpp).
'use strict';

(() => {
  const body = document.body;
  const query = new URLSearchParams(location.search);
  const canvas = document.getElementById('picture');
  const context = canvas.getContext('2d', { alpha: false });
  const screen = document.getElementById('screen');
  const consoleText = document.getElementById('console');
  const messages = document.getElementById('messages');
  const status = document.getElementById('status');
  const shots = document.getElementById('shots');
  const width = 320, height = 200;

  // What the page has done, for the curious and for the tests: frames drawn, retraces seen, the
  // emulated time of the last retrace in seconds, the latest tones scheduled (audio-clock time
  // and frequency, 0 for silence).
  const stats = { frames: 0, retraces: 0, emulated: 0, tones: [] };

  // The keys a PC keyboard gives getch for the keys that are not characters: one code, or 0 and
  // the scan code. The keypad without Num Lock arrives as the cursor and editing keys.
  const namedKeys = {
    Escape: [27], Enter: [13], Backspace: [8], Tab: [9],
    F1: [0, 59], F2: [0, 60], F3: [0, 61], F4: [0, 62], F5: [0, 63], F6: [0, 64], F7: [0, 65],
    F8: [0, 66], F9: [0, 67], F10: [0, 68], F11: [0, 133], F12: [0, 134],
    Home: [0, 71], ArrowUp: [0, 72], PageUp: [0, 73], ArrowLeft: [0, 75], ArrowRight: [0, 77],
    End: [0, 79], ArrowDown: [0, 80], PageDown: [0, 81], Insert: [0, 82], Delete: [0, 83],
  };

  // The codes of a key press: characters as typed on the user's layout (ASCII only), the named
  // keys above; nothing for the rest and for shortcuts (Ctrl, Alt, Meta), which stay the browser's.
  function codesOf(event) {
    if (event.key in namedKeys) return namedKeys[event.key];
    const altGraph = event.getModifierState && event.getModifierState('AltGraph');
    if ((event.ctrlKey || event.altKey || event.metaKey) && !altGraph) return null;
    if (event.key.length !== 1 || event.key.charCodeAt(0) >= 0x80) return null;
    return [event.key.charCodeAt(0)];
  }

  const keys = [];
  let running = false;

  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else screen.requestFullscreen().catch(() => {});
  }

  window.addEventListener('keydown', (event) => {
    startSound();
    if (event.key === 'Enter' && event.altKey) {
      if (!event.repeat) toggleFullscreen();
      event.preventDefault();
      return;
    }
    if (!running) return;
    const codes = codesOf(event);
    if (!codes) return;
    keys.push(...codes);
    event.preventDefault();  // Tab, F5, Backspace, the arrows and Space belong to the program
  });
  window.addEventListener('pointerdown', startSound);

  // The mouse over the picture is over the screen pixel under it (beyond it, over the nearest
  // one on its edge); its buttons are the driver's 0 left, 1 right, 2 middle. Queued as triples:
  // 0, x, y for a move; 1, button, 1 or 0 for a press or a release.
  const mouse = [];
  const driverButton = { 0: 0, 1: 2, 2: 1 };
  function pointAt(event) {
    const box = canvas.getBoundingClientRect();
    const x = Math.floor((event.clientX - box.left) * width / box.width);
    const y = Math.floor((event.clientY - box.top) * height / box.height);
    mouse.push(0, Math.min(Math.max(x, 0), width - 1), Math.min(Math.max(y, 0), height - 1));
  }
  canvas.addEventListener('mousemove', (event) => { if (running) pointAt(event); });
  for (const [type, down] of [['mousedown', 1], ['mouseup', 0]]) {
    canvas.addEventListener(type, (event) => {
      if (!running || !(event.button in driverButton)) return;
      pointAt(event);
      mouse.push(1, driverButton[event.button], down);
      event.preventDefault();
    });
  }
  canvas.addEventListener('contextmenu', (event) => event.preventDefault());  // the right button is the program's
  document.getElementById('fullscreen').addEventListener('click', (event) => {
    event.currentTarget.blur();  // Space and Enter belong to the program, not to the button
    toggleFullscreen();
  });

  // The speaker: one square-wave oscillator whose gain ramps over 2 ms at every change, so a tone
  // does not click. Emulated times map onto the audio clock a little ahead of it; the mapping is
  // set again when the two drift apart (a slow computer, a hidden page).
  const ramp = 0.002, lead = 0.05, drift = 0.1, loudness = 0.15;
  let sound = null;  // { audio, oscillator, gain, offset, level, free }
  let pendingTone = 0;  // the frequency sounding before the sound could start

  function startSound() {
    if (sound) return;
    try {
      const audio = new AudioContext();
      const oscillator = new OscillatorNode(audio, { type: 'square', frequency: 440 });
      const gain = new GainNode(audio, { gain: 0 });
      oscillator.connect(gain).connect(audio.destination);
      oscillator.start();
      sound = { audio, oscillator, gain, offset: null, level: 0, free: 0 };
      if (pendingTone) scheduleTone(stats.emulated, pendingTone);
    } catch (error) {
      sound = { failed: true };
    }
  }

  function syncSound(seconds) {
    if (!sound || sound.failed) return;
    const wanted = sound.audio.currentTime + lead;
    if (sound.offset === null || Math.abs(seconds + sound.offset - wanted) > drift) sound.offset = wanted - seconds;
  }

  function scheduleTone(seconds, hertz) {
    syncSound(seconds);
    const { audio, oscillator, gain } = sound;
    const at = Math.max(audio.currentTime, seconds + sound.offset, sound.free);
    const level = hertz > 0 ? loudness : 0;
    if (hertz > 0) oscillator.frequency.setValueAtTime(hertz, at);
    gain.gain.setValueAtTime(sound.level, at);
    gain.gain.linearRampToValueAtTime(level, at + ramp);
    sound.level = level;
    sound.free = at + ramp;
    stats.tones.push({ at, hertz });
    if (stats.tones.length > 16) stats.tones.shift();
  }

  document.addEventListener('visibilitychange', () => {
    if (!sound || sound.failed) return;
    if (document.hidden) sound.audio.suspend();
    else sound.audio.resume();
  });

  // Control goes back to the browser for that long; a hidden page waits until it is shown again,
  // so that it costs nothing meanwhile.
  const channel = new MessageChannel();
  const soon = [];
  channel.port1.onmessage = () => soon.shift()();

  function pause(milliseconds) {
    return new Promise((resume) => {
      if (document.hidden) {
        const shown = () => {
          if (document.hidden) return;
          document.removeEventListener('visibilitychange', shown);
          resume();
        };
        document.addEventListener('visibilitychange', shown);
      } else if (milliseconds <= 0) {
        soon.push(resume);
        channel.port2.postMessage(null);
      } else {
        setTimeout(resume, milliseconds);
      }
    });
  }

  const decoder = new TextDecoder();

  const write = (element, text) => element.append(text);

  function blank() {
    context.fillStyle = '#000';
    context.fillRect(0, 0, width, height);
  }

  function base64(bytes) {
    let binary = '';
    for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return btoa(binary);
  }

  function finished(code) {
    running = false;
    write(consoleText, decoder.decode());
    status.textContent = `The program ended with status ${code}.`;
    body.dataset.status = String(code);
  }

  // The page as the program's module sees it (src/host/web/page.cpp).
  const page = {
    option: (name) => query.get(name),
    retrace(seconds) {
      stats.retraces++;
      stats.emulated = seconds;
      syncSound(seconds);
    },
    draw(rgba) {
      context.putImageData(new ImageData(new Uint8ClampedArray(rgba.buffer, rgba.byteOffset, rgba.length), width, height), 0, 0);
      stats.frames++;
    },
    blank,
    takeKeys: (capacity) => Uint8Array.from(keys.splice(0, capacity)),
    takeMouse: (capacity) => Int32Array.from(mouse.splice(0, capacity - capacity % 3)),
    tone(seconds, hertz) {
      pendingTone = hertz;
      if (sound && !sound.failed) scheduleTone(seconds, hertz);
    },
    text: (bytes) => write(consoleText, decoder.decode(bytes, { stream: true })),
    shot(name, png) {
      const image = document.createElement('img');
      image.className = 'shot';
      image.alt = name;
      image.title = name;
      image.src = `data:image/png;base64,${base64(png)}`;
      shots.append(image);
    },
    yield: pause,
    finished,
  };

  // The program to run: the page's own, or one of the others that the build made pages for.
  const programs = body.dataset.programs.split(' ');
  const program = query.get('program') ?? body.dataset.program;

  function fail(message, code) {
    write(messages, `${message}\n`);
    status.textContent = message;
    body.dataset.status = String(code);
  }

  if (location.protocol === 'file:') {
    fail('Open this page from a web server (./web.sh serves the folder): browsers load no WebAssembly from files.', 'unloaded');
    return;
  }
  if (!programs.includes(program)) {
    fail(`There is no program '${program}' here (there are: ${programs.join(', ')}).`, 2);
    return;
  }
  document.title = program;
  blank();
  const script = document.createElement('script');
  script.src = `${program}.js`;
  script.onerror = () => fail(`The program '${program}' could not be loaded.`, 'unloaded');
  script.onload = () => {
    running = true;
    status.textContent = 'Running.';
    window.PelbrixProgram({
      page,
      print: () => {},  // standard output reaches the page through page.text, as bytes
      printErr: (line) => write(messages, `${line}\n`),
      onAbort: (what) => {
        running = false;
        fail(`The program crashed: ${what}`, 'crashed');
      },
    });
  };
  document.body.append(script);
  window.pelbrixPage = { stats, program };
})();
