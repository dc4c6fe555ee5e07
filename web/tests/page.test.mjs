// page.test.mjs -- the pages in Debian's headless Chromium, beside the native program's headless runs:
// the same shots of the same key script, real keys typed into the page, the picture read back,
// the end of a run. Needs the web build (with tests/key-codes.cpp) and the native build.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { ended, launch, open, serveSite } from './browser.mjs';
import { decodePng, fromDataUri } from './png.mjs';

const build = resolve(process.env.PELBRIX_BUILD ?? new URL('../../build', import.meta.url).pathname);
const natives = {
  pelbrix: join(build, 'pelbrix'), 'palette-chart': join(build, 'examples/palette-chart'), lines: join(build, 'examples/lines'),
  paint: join(build, 'examples/paint'),
};

let server, chromium, context;
before(async () => {
  server = await serveSite();
  chromium = await launch();
  context = chromium.browser.contexts()[0];
});
after(async () => {
  await chromium?.close();
  await server?.close();
});

// The native program run headless with the script, its shots written into a folder of its own:
// { status, stdout, shots: { NAME: PNG bytes } }.
function nativeRun(program, script) {
  const folder = mkdtempSync(join(tmpdir(), 'pelbrix-native-'));
  try {
    const names = [...script.matchAll(/shot:(\S+)/g)].map((m) => m[1]);
    const keys = script.replace(/shot:(\S+)/g, (_, name) => `shot:${join(folder, name)}`);
    const run = spawnSync(natives[program], ['--video', 'none', '--keys', keys], { encoding: 'utf8', timeout: 60000 });
    const shots = Object.fromEntries(names.map((name) => [name, readFileSync(join(folder, name))]));
    return { status: String(run.status), stdout: run.stdout, stderr: run.stderr, shots };
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

// A colour as one number, red in the low byte, as the canvas and the rule give it.
const colour = (r, g, b) => r | (g << 8) | (b << 16);
const rule = (v) => Math.floor((v * 255 + 31) / 63);
const shown = (table) => new Set(table.map(([r, g, b]) => colour(rule(r), rule(g), rule(b))));

// The demo's walk palette (a mirrored blue ramp) and its colour wheel (key 4), as 6-bit DAC values.
const ramp = shown(Array.from({ length: 256 }, (_, i) => {
  const v = i < 128 ? i : 255 - i;
  return [v >> 2, Math.floor(v / 3), v >> 1];
}));
const wheel = shown([[0, 0, 63], ...[0, 85, 170].flatMap((base) => Array.from({ length: 85 }, (_, k) => {
  const i = k + 1, up = Math.floor((63 * i) / 85), down = Math.floor((63 * (86 - i)) / 85);
  return base === 0 ? [0, up, down] : base === 85 ? [up, down, 0] : [down, 0, up];
}))]);

// The distinct colours of the canvas's own pixels.
const canvasColours = (page) => page.evaluate(() => {
  const data = document.getElementById('picture').getContext('2d').getImageData(0, 0, 320, 200).data;
  const seen = new Set();
  for (let i = 0; i < data.length; i += 4) seen.add(data[i] | (data[i + 1] << 8) | (data[i + 2] << 16));
  return [...seen];
});

const stats = (page) => page.evaluate(() => ({ ...window.pelbrixPage.stats }));
const framesReach = (page, frames) => page.waitForFunction((n) => window.pelbrixPage.stats.frames >= n, frames, { polling: 50 });

describe('pages', { concurrency: true, timeout: 120000 }, () => {
  const scripted = [
    { program: 'pelbrix', path: '', script: '1500ms shot:walk.png a 700ms shot:cycle.png 1 300ms 4 500ms shot:wheel.png - 200ms shot:reversed.png <esc>' },
    { program: 'palette-chart', path: 'palette-chart.html', script: '1s shot:chart.png 100ms a' },
    { program: 'lines', path: 'lines.html', script: '1s shot:lines.png 100ms a' },
    { program: 'lines', path: '', query: { program: 'lines' }, script: '500ms shot:lines.png 100ms a' },
    { program: 'paint', path: 'paint.html', script: '300ms mouse:31,14 click:left mouse:100,100 press:left 100ms mouse:300,100 100ms release:left 200ms shot:paint.png <esc>' },
  ];
  for (const { program, path, query, script } of scripted) {
    test(`${path || 'index.html'}${query ? `?program=${query.program}` : ''} with a key script shows the shots of a headless run`, async () => {
      const page = await open(context, server.url + path, { ...query, keys: script });
      const result = await ended(page);
      const native = nativeRun(program, script);
      assert.equal(native.status, '0', native.stderr);
      assert.deepEqual({ status: result.status, console: result.console, messages: result.messages },
                       { status: native.status, console: native.stdout, messages: '' });
      assert.deepEqual(result.shots.map((s) => s.name), Object.keys(native.shots));
      for (const shot of result.shots) {
        const web = decodePng(fromDataUri(shot.src)), headless = decodePng(native.shots[shot.name]);
        assert.equal(web.colorType, 3, `${shot.name} is indexed`);
        assert.ok(web.palette.equals(headless.palette), `${shot.name}: the same palette`);
        assert.ok(web.pixels.equals(headless.pixels), `${shot.name}: the same 64 000 indices`);
      }
      // Chromium's own decoder reads every shot whole.
      assert.deepEqual(await page.$$eval('img.shot', (images) => Promise.all(images.map((img) => img.decode().then(() => img.naturalWidth)))),
                       result.shots.map(() => 320));
      await page.close();
    });
  }

  const usage = [
    { query: { keys: '1s <nope>' }, says: "?keys: unknown key '<nope>' in the key script" },
    { query: { speed: 'fast' }, says: "?speed: 'fast' is not a number from 0.01 to 1000 or max" },
    { query: { program: 'nothing' }, says: "There is no program 'nothing' here" },
  ];
  for (const { query, says } of usage) {
    test(`a wrong ${Object.keys(query)[0]} is a usage error on the page`, async () => {
      const page = await open(context, server.url, query);
      const result = await ended(page);
      assert.equal(result.status, '2');
      assert.match(result.messages, new RegExp(says.replace(/[?.*+()[\]]/g, '\\$&')));
      await page.close();
    });
  }

  test('keys typed into the demo end the walk and load the wheel; Esc ends it with the closing lines', async () => {
    const started = Date.now();
    const page = await open(context, server.url);
    await framesReach(page, 70);
    const walk = await stats(page);
    const wall = (Date.now() - started) / 1000;
    assert.ok(walk.emulated <= wall + 0.02, `the page never runs ahead of the clock (${walk.emulated} s emulated in ${wall} s)`);
    assert.ok(walk.retraces - walk.frames <= 1, `every retrace in the graphics mode is drawn (${walk.frames} of ${walk.retraces})`);
    const walking = await canvasColours(page);
    assert.ok(walking.every((c) => ramp.has(c)), 'the walk shows the ramp by the colour rule');

    await page.keyboard.press('a');
    await framesReach(page, (await stats(page)).frames + 20);
    const cycling = await canvasColours(page);
    assert.ok(cycling.every((c) => ramp.has(c)) && cycling.some((c) => !wheel.has(c)), 'cycling the ramp');

    await page.keyboard.press('4');
    await framesReach(page, (await stats(page)).frames + 20);
    const turning = await canvasColours(page);
    assert.ok(turning.every((c) => wheel.has(c)), 'after 4 the canvas shows the wheel by the colour rule');
    assert.ok(turning.some((c) => !ramp.has(c)));

    await page.keyboard.press('Escape');
    const result = await ended(page);
    assert.equal(result.status, '0');
    assert.equal(result.console, 'PELBRIX - a random walk in 256 colours\nMade with the grafix graphics kernel\n');
    assert.equal(result.statusLine, 'The program ended with status 0.');
    // The beep of the end, 500 ms of 1000.15 Hz on the audio clock, started by the first key.
    const [beep, silence] = (await stats(page)).tones.slice(-2);
    assert.ok(Math.abs(beep.hertz - 1193182 / 1193) < 1e-9 && silence.hertz === 0, JSON.stringify([beep, silence]));
    assert.ok(Math.abs(silence.at - beep.at - 0.5) < 0.003, `the beep lasts ${silence.at - beep.at} s`);
    await page.close();
  });

  test('the mouse over the canvas is over the screen pixel under it: paint picks a colour and draws', async () => {
    const page = await open(context, server.url + 'paint.html');
    await framesReach(page, 10);
    const box = await page.$eval('#picture', (c) => { const r = c.getBoundingClientRect(); return { x: r.left, y: r.top, w: r.width, h: r.height }; });
    const at = (x, y) => [box.x + (x + 0.5) * box.w / 320, box.y + (y + 0.5) * box.h / 200];
    const later = async () => framesReach(page, (await stats(page)).frames + 5);
    await page.mouse.move(...at(31, 14));  // the chart's brightest yellow
    await page.mouse.down();
    await page.mouse.up();
    await later();
    await page.mouse.move(...at(100, 100));
    await page.mouse.down();
    await later();
    await page.mouse.move(...at(300, 100), { steps: 10 });
    await later();
    await page.mouse.up();
    await later();
    const pixel = await page.evaluate(() => Array.from(document.getElementById('picture').getContext('2d').getImageData(200, 100, 1, 1).data));
    assert.deepEqual(pixel.slice(0, 3), [255, 255, 0], 'the stroke in the picked yellow');
    await page.keyboard.press('Escape');
    assert.equal((await ended(page)).status, '0');
    await page.close();
  });

  test('keys reach the program with the codes of the window; Alt+Enter is the page\'s full screen', async () => {
    const page = await open(context, server.url + 'key-codes.html');
    await page.waitForFunction(() => window.pelbrixPage.stats.retraces > 0);
    const presses = ['a', 'Shift+A', '+', 'Space', 'Escape', 'Enter', 'Backspace', 'Tab', 'F1', 'F10', 'F11', 'F12',
                     'ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight', 'Home', 'End', 'PageUp', 'PageDown', 'Insert',
                     'Delete', 'Control+b', 'Alt+Enter'];
    for (const key of presses) await page.keyboard.press(key);
    // A character outside ASCII, which no keyboard layout of Playwright's has.
    const devtools = await context.newCDPSession(page);
    for (const type of ['keyDown', 'keyUp']) await devtools.send('Input.dispatchKeyEvent', { type, key: 'é', text: 'é' });
    await page.waitForFunction(() => document.fullscreenElement?.id === 'screen');
    await page.keyboard.press('Alt+Enter');
    await page.waitForFunction(() => !document.fullscreenElement);
    await page.keyboard.press('q');
    const result = await ended(page);
    assert.equal(result.status, '0');
    assert.equal(result.console, '97 65 43 32 27 13 8 9 0 59 0 68 0 133 0 134 0 72 0 80 0 75 0 77 0 71 0 79 0 73 0 81 0 82 0 83 \n');
    await page.close();
  });

  test('a hidden page stops until it is shown again', async () => {
    const page = await open(context, server.url + 'palette-chart.html');
    await framesReach(page, 3);
    // Headless Chromium shows every page, so hidden is what the page is told.
    const tell = (hidden) => page.evaluate((hidden) => {
      Object.defineProperty(document, 'hidden', { configurable: true, get: () => hidden });
      document.dispatchEvent(new Event('visibilitychange'));
    }, hidden);
    await tell(true);
    await page.waitForTimeout(100);
    const hidden = await stats(page);
    await page.waitForTimeout(300);
    assert.equal((await stats(page)).retraces, hidden.retraces, 'no retrace while hidden');
    await tell(false);
    await page.waitForFunction((n) => window.pelbrixPage.stats.retraces > n + 5, hidden.retraces, { polling: 50 });
    await page.close();
  });

  test('the picture is 4:3, as large as the page allows, follows resizes, and stays crisp', async () => {
    const page = await open(context, server.url + 'palette-chart.html');
    await framesReach(page, 3);
    for (const [width, height] of [[1280, 1000], [700, 900], [1000, 500]]) {
      await page.setViewportSize({ width, height });
      await page.waitForTimeout(50);
      const box = await page.locator('#picture').boundingBox();
      assert.ok(Math.abs(box.width / box.height - 4 / 3) < 0.01, `4:3 at ${width} x ${height}: ${box.width} x ${box.height}`);
      assert.ok(box.width >= width - 40 || box.height >= height - 120, `as large as ${width} x ${height} allows: ${box.width} x ${box.height}`);
      // Every pixel on the page's screen is one of the canvas's colours: nothing is smoothed. (The
      // outermost page pixels are left out: the box may end inside them.)
      const picture = decodePng(await page.locator('#picture').screenshot());
      const colours = new Set(await canvasColours(page));
      for (let y = 1; y < picture.height - 1; y++) {
        for (let x = 1; x < picture.width - 1; x++) {
          const i = (y * picture.width + x) * picture.channels;
          const c = colour(picture.pixels[i], picture.pixels[i + 1], picture.pixels[i + 2]);
          if (!colours.has(c)) assert.fail(`a colour the screen does not have, ${c.toString(16)}, at ${x}, ${y} of ${width} x ${height}`);
        }
      }
    }
    await page.close();
  });
});
