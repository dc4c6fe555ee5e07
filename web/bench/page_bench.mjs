// page_bench.mjs -- the demo's page in Debian's headless Chromium: frames drawn a second, the
// emulated clock against the wall clock, and the CPU it takes, beside a bare page that only
// draws a 320 x 200 frame each animation frame. A measurement, printed; nothing passes or fails.
//
// Usage: node web/bench/page_bench.mjs [SECONDS]   (each phase; 5 by default). ./web.sh bench runs it.
import { execFileSync } from 'node:child_process';
import { readdirSync, readFileSync } from 'node:fs';
import { launch, serveSite } from '../tests/browser.mjs';

const seconds = Number(process.argv[2] ?? 5);
const ticks = Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }));

// CPU seconds used so far by every process of the browser's group (browser, renderers, GPU, ...).
function groupCpu(group) {
  let total = 0;
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    let fields;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');  // from the state field on
    } catch {
      continue;
    }
    if (Number(fields[2]) === group) total += (Number(fields[11]) + Number(fields[12])) / ticks;
  }
  return total;
}

// The page's main thread: its tasks' seconds, from the DevTools protocol.
async function mainThread(devtools) {
  const { metrics } = await devtools.send('Performance.getMetrics');
  return metrics.find((m) => m.name === 'TaskDuration').value;
}

// Frames (and for the demo retraces and emulated seconds) and CPU over one phase.
async function measure(page, devtools, group, counters) {
  const before = { ...(await page.evaluate(counters)), wall: performance.now() / 1000, cpu: groupCpu(group), main: await mainThread(devtools) };
  await page.waitForTimeout(seconds * 1000);
  const after = { ...(await page.evaluate(counters)), wall: performance.now() / 1000, cpu: groupCpu(group), main: await mainThread(devtools) };
  const wall = after.wall - before.wall;
  const rate = (key) => (after[key] === undefined ? null : (after[key] - before[key]) / wall);
  return { frames: rate('frames'), retraces: rate('retraces'), clock: rate('emulated'), main: rate('main'), browser: rate('cpu') };
}

const bare = `<!DOCTYPE html><style>html,body{margin:0;background:#111}
#picture{display:block;image-rendering:pixelated;aspect-ratio:4/3;height:auto;width:min(100%,calc((100vh - 5.5rem)*4/3))}</style>
<canvas id="picture" width="320" height="200"></canvas><script>
const context = document.getElementById('picture').getContext('2d', { alpha: false });
const image = context.createImageData(320, 200), pixels = new Uint32Array(image.data.buffer);
let frames = 0;
function frame() {
  const shift = frames++;
  for (let i = 0; i < pixels.length; i++) pixels[i] = 0xFF000000 | (((i + shift) * 2654435761) >>> 8);
  context.putImageData(image, 0, 0);
  requestAnimationFrame(frame);
}
requestAnimationFrame(frame);
window.bare = { get frames() { return frames; } };
</script>`;

const demo = () => ({ ...window.pelbrixPage.stats });
const phases = [
  { name: 'demo page, the walk', url: '', counters: demo },
  { name: 'demo page, cycling (after a key)', url: '', counters: demo, key: 'a' },
  { name: 'demo page at ?speed=max, the walk', url: '?speed=max', counters: demo },
  { name: 'demo page, hidden (as the page sees it)', url: '', counters: demo, hide: true },
  { name: 'bare page (a 320 x 200 frame each animation frame)', html: bare, counters: () => ({ frames: window.bare.frames }) },
];

const server = await serveSite();
const chromium = await launch();
try {
  const context = chromium.browser.contexts()[0];
  console.log(`Each phase ${seconds} s in headless Chromium at 1280 x 1000; CPU as a share of one core.`);
  console.log('phase'.padEnd(52), 'frames/s  retraces/s  emulated s/s  main thread  whole browser');
  for (const phase of phases) {
    const page = await context.newPage();
    const devtools = await context.newCDPSession(page);
    await devtools.send('Performance.enable');
    if (phase.html) await page.setContent(phase.html);
    else await page.goto(server.url + phase.url);
    await page.waitForTimeout(1000);  // past the start
    if (phase.key) {
      await page.keyboard.press(phase.key);
      await page.waitForTimeout(500);
    }
    // Headless Chromium shows every page, so a hidden one is what the page is told.
    if (phase.hide) {
      await page.evaluate(() => {
        Object.defineProperty(document, 'hidden', { configurable: true, get: () => true });
        Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => 'hidden' });
        document.dispatchEvent(new Event('visibilitychange'));
      });
      await page.waitForTimeout(100);
    }
    const r = await measure(page, devtools, chromium.group, phase.counters);
    const cell = (value, digits, width) => (value === null ? '-' : value.toFixed(digits)).padStart(width);
    const share = (value) => `${(100 * value).toFixed(1)}%`.padStart(12);
    console.log(phase.name.padEnd(52), cell(r.frames, 1, 8), cell(r.retraces, 1, 11), cell(r.clock, 3, 13), share(r.main), share(r.browser).padStart(14));
    await page.close();
  }
} finally {
  await chromium.close();
  await server.close();
}
