// What the page's browser tests share: glowgrid started with --serve on a free port of
// the test's own network namespace, and Debian's chromium driven headless by puppeteer.
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import puppeteer from 'puppeteer-core';

export const run_dir = process.env.SHOW_RUN_DIR;
export const glowgrid_path = join(run_dir, 'glowgrid');

// Polls `ready` (which may be async) every 20 ms until it gives a truthy value, or fails
// after `limit_ms`.
export async function wait_for(ready, what, limit_ms = 20000) {
  const deadline = Date.now() + limit_ms;
  for (;;) {
    const value = await ready();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise(resolve => setTimeout(resolve, 20));
  }
}

// Starts `glowgrid --headless --serve ADDRESS` and resolves with the process and the page's
// address once it says where it listens.
export async function start_glowgrid(address = '127.0.0.1:0', extra = []) {
  const child = spawn(glowgrid_path, ['--headless', '--serve', address, ...extra],
    { cwd: run_dir, stdio: ['ignore', 'ignore', 'pipe'] });
  let said = '';
  child.stderr.on('data', chunk => { said += chunk; });
  const line = await wait_for(() => said.match(/live at (http:\/\/\S+\/)(;|\s|$)/), 'glowgrid to listen');
  const token = said.match(/token ([0-9a-f]+)/);
  return { child, url: line[1], token: token ? token[1] : '', stderr: () => said };
}

export async function stop_glowgrid(glowgrid) {
  if (glowgrid.child.exitCode !== null) return glowgrid.child.exitCode;
  const ended = new Promise(resolve => glowgrid.child.on('exit', code => resolve(code)));
  glowgrid.child.kill('SIGINT');
  return ended;
}

// `extra` adds Chromium switches (--host-resolver-rules, say).
export async function launch_browser(extra = []) {
  const chromium = execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();
  const profile = mkdtempSync(join(tmpdir(), 'glowgrid-chromium-'));
  const args = ['--headless', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
    '--disable-sync', '--no-first-run', `--user-data-dir=${profile}`, '--window-size=480,640', ...extra];
  if (process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath: chromium, headless: true, args,
    defaultViewport: { width: 480, height: 640 } });
  return {
    browser,
    async close() {
      await browser.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

// A page with its console errors, uncaught errors and failed loads gathered; sized like
// `viewport` (puppeteer's: width, height, deviceScaleFactor, isMobile, hasTouch) when given.
export async function open_page(browser, url, viewport = null) {
  const page = await browser.newPage();
  if (viewport) await page.setViewport(viewport);
  const problems = [];
  page.on('console', message => { if (message.type() === 'error') problems.push(message.text()); });
  page.on('pageerror', error => problems.push(String(error)));
  page.on('requestfailed', request => problems.push(`failed: ${request.url()}`));
  await page.goto(url, { waitUntil: 'load' });
  return { page, problems };
}

export const board_state = page => page.evaluate(() => {
  const b = window.glowgrid;
  return { tick: b.tick, paused: b.paused, glow: b.glow, blue: b.blue, connected: b.connected, frames: b.frames,
    viewers: b.viewers, status: document.getElementById('status').textContent,
    schedule: document.getElementById('schedule').textContent };
});

// The canvas's colour at every LED centre, [red, green, blue] for panel byte 24 · row + column.
export const led_pixels = page => page.evaluate(() => {
  const b = window.glowgrid;
  const canvas = document.getElementById('board');
  const pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
  const out = [];
  for (let row = 0; row < 24; ++row) {
    for (let column = 0; column < 24; ++column) {
      const [x, y] = b.led_centre(row, column);
      const at = (Math.floor(y) * canvas.width + Math.floor(x)) * 4;
      out.push([pixels[at], pixels[at + 1], pixels[at + 2]]);
    }
  }
  return out;
});

// The channel the window draws for panel level v.
export const shade_of = v => Math.round(Math.min(1, 0.25 + v * 3 / 256) * 255);
