// browser.mjs -- Debian's headless Chromium started for the page's tests and benchmark, and the
// built site served to it on the loopback.
import { spawn } from 'node:child_process';
import { accessSync, constants, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { delimiter, join, resolve } from 'node:path';
import { chromium } from 'playwright-core';
import { serve } from '../serve.mjs';

export const site = resolve(process.env.PELBRIX_WEB_SITE ?? new URL('../../build-web/site', import.meta.url).pathname);

// The browser: $CHROMIUM, else chromium-headless-shell or chromium on the PATH.
export function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const name of ['chromium-headless-shell', 'chromium']) {
    for (const folder of (process.env.PATH ?? '').split(delimiter)) {
      const path = join(folder, name);
      try {
        accessSync(path, constants.X_OK);
        return path;
      } catch {}
    }
  }
  throw new Error('no Chromium found: install chromium-headless-shell (scripts/deps.sh test) or set CHROMIUM');
}

// Starts Chromium headless with a fresh profile and connects to it over the DevTools protocol.
// Resolves to { browser, pid, close }; close ends the browser and removes the profile.
export async function launch() {
  const profile = mkdtempSync(join(tmpdir(), 'pelbrix-chromium-'));
  const flags = [
    '--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--force-color-profile=srgb', '--window-size=1280,1000',
    `--user-data-dir=${profile}`, '--remote-debugging-port=0', 'about:blank',
  ];
  if (process.getuid?.() === 0) flags.unshift('--no-sandbox');  // Chromium refuses to start as root otherwise
  // A process group of its own: Debian's command is a script that starts the browser, which
  // starts more processes, and all of them end together.
  const child = spawn(findChromium(), flags, { stdio: ['ignore', 'ignore', 'pipe'], detached: true });
  const endpoint = await new Promise((found, failed) => {
    let seen = '';
    const timer = setTimeout(() => failed(new Error(`Chromium did not start:\n${seen}`)), 30000);
    child.stderr.on('data', (chunk) => {
      seen += chunk;
      const match = /DevTools listening on (ws:\/\/\S+)/.exec(seen);
      if (match) {
        clearTimeout(timer);
        found(match[1]);
      }
    });
    child.once('exit', (code) => failed(new Error(`Chromium exited with ${code}:\n${seen}`)));
  });
  child.stderr.resume();
  const browser = await chromium.connectOverCDP(endpoint);
  const close = async () => {
    const devtools = await browser.newBrowserCDPSession().catch(() => null);
    await devtools?.send('Browser.close').catch(() => {});
    const exited = child.exitCode !== null || await new Promise((done) => {
      const timer = setTimeout(() => done(false), 5000);
      child.once('exit', () => done(clearTimeout(timer) ?? true));
    });
    try {
      process.kill(-child.pid, 'SIGKILL');  // whatever is left of the group
    } catch {}
    if (!exited) await new Promise((done) => child.once('exit', done));
    rmSync(profile, { recursive: true, force: true });
  };
  return { browser, group: child.pid, close };
}

// Serves the site on a free port; resolves to { url, close }.
export async function serveSite() {
  const server = await serve(site, 0);
  return { url: `http://127.0.0.1:${server.address().port}/`, close: () => new Promise((done) => server.close(done)) };
}

// Opens a page of the site with a query and resolves to it once its program is running.
export async function open(context, url, query = {}) {
  const page = await context.newPage();
  const search = new URLSearchParams(query).toString();
  await page.goto(search ? `${url}?${search}` : url);
  return page;
}

// Waits for the program to end; resolves to its status and what the page shows.
export async function ended(page, timeout = 60000) {
  await page.waitForFunction(() => document.body.dataset.status !== undefined, null, { timeout, polling: 100 });
  return page.evaluate(() => ({
    status: document.body.dataset.status,
    console: document.getElementById('console').textContent,
    messages: document.getElementById('messages').textContent,
    statusLine: document.getElementById('status').textContent,
    shots: [...document.querySelectorAll('img.shot')].map((img) => ({ name: img.alt, src: img.src })),
  }));
}
