// The web page in a real browser against glowgrid --headless --serve: it loads clean,
// its canvas shows what --dump shows for the same tick, its buttons and keys act and it
// says so, it reconnects when the server comes back, it keeps the token out of the
// address bar, and a page of another site, by a rebound name or its own, can neither
// act nor watch.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createSocket } from 'node:dgram';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { board_state, glowgrid_path, launch_browser, led_pixels, open_page, run_dir, shade_of, start_glowgrid,
  stop_glowgrid, wait_for } from './browser.mjs';

let chromium;
before(async () => { chromium = await launch_browser(); });
after(async () => { await chromium.close(); });

async function with_glowgrid(body) {
  const glowgrid = await start_glowgrid();
  try {
    await body(glowgrid);
  } finally {
    assert.equal(await stop_glowgrid(glowgrid), 0, glowgrid.stderr());
  }
}

const post = (page, command) => page.evaluate(async name => (await fetch('/api/command', {
  method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ command: name }),
})).status, command);

test('the page loads and plays without console errors', () => with_glowgrid(async glowgrid => {
  const { page, problems } = await open_page(chromium.browser, glowgrid.url);
  await wait_for(async () => (await board_state(page)).frames >= 24, 'a second of frames');
  const state = await board_state(page);
  assert.match(state.status, /^tick \d+ · 1 viewer · live$/);
  await wait_for(async () => (await board_state(page)).schedule !== '', 'the schedule line');
  assert.equal((await board_state(page)).schedule, 'No schedule: the outputs are at full brightness around the clock');
  const screenshot = process.env.WEB_SCREENSHOT;
  if (screenshot) await page.screenshot({ path: screenshot });
  assert.deepEqual(problems, []);
  await page.close();
}));

test('the state names each output with its counters as it sends', async () => {
  const receiver = createSocket('udp4');
  let datagrams = 0;
  receiver.on('message', () => { datagrams += 1; });
  await new Promise(resolve => receiver.bind(0, '127.0.0.1', resolve));
  const output = `ddp://127.0.0.1:${receiver.address().port}`;
  const glowgrid = await start_glowgrid('127.0.0.1:0', ['--output', output]);
  try {
    const state = async () => (await (await fetch(`${glowgrid.url}api/state`)).json()).outputs;
    const outputs = await wait_for(async () => { const o = await state(); return o[0]?.packets_sent >= 10 && o; },
      'packets counted');
    assert.equal(outputs.length, 1);
    assert.deepEqual({ ...outputs[0], packets_sent: 0 }, { name: output, packets_sent: 0, errors: 0, state: 'sending' });
    assert.ok(datagrams > 0);
  } finally {
    assert.equal(await stop_glowgrid(glowgrid), 0, glowgrid.stderr());
    receiver.close();
  }
});

test('the page and the state say which scheduled period is in force and the brightness it gives', async () => {
  const folder = mkdtempSync(join(tmpdir(), 'glowgrid-schedule-'));
  const config = join(folder, 'board.toml');
  // Around the clock at 30 %, in two halves, so one of them holds whenever the test runs.
  writeFileSync(config, '[[schedule]]\nfrom = "00:00"\nuntil = "12:00"\nbrightness = 30\n' +
    '[[schedule]]\nfrom = "12:00"\nuntil = "00:00"\nbrightness = 30\n');
  const glowgrid = await start_glowgrid('127.0.0.1:0', ['--config', config]);
  try {
    // The line goes through the log, which writes beside the player: it may follow the address.
    const said = /^glowgrid: schedule: the outputs are at 30 % around the clock \(this machine's time is /m;
    await wait_for(async () => said.test(glowgrid.stderr()), 'the schedule line');
    // The state may be asked for before the schedule has come into force.
    const schedule = await wait_for(async () => (await (await fetch(`${glowgrid.url}api/state`)).json()).schedule,
      'the schedule in the state');
    assert.equal(schedule.brightness, 30);
    assert.ok(['00:00-12:00', '12:00-00:00'].includes(`${schedule.period.from}-${schedule.period.until}`),
      JSON.stringify(schedule));
    const { page, problems } = await open_page(chromium.browser, glowgrid.url);
    const line = await wait_for(async () => (await board_state(page)).schedule, 'the schedule line');
    assert.match(line, /^Schedule: the outputs are at 30 % now, (00:00–12:00|12:00–00:00)$/);
    assert.deepEqual(problems, []);
    await page.close();
  } finally {
    assert.equal(await stop_glowgrid(glowgrid), 0, glowgrid.stderr());
    rmSync(folder, { recursive: true, force: true });
  }
});

test('the paused canvas shows the levels --dump has for the same tick', () => with_glowgrid(async glowgrid => {
  const { page, problems } = await open_page(chromium.browser, glowgrid.url);
  // Into the digit rain, where many LEDs are lit at many levels.
  await wait_for(async () => (await board_state(page)).tick >= 80, 'tick 80');
  await page.click('#pause');
  await wait_for(async () => (await board_state(page)).paused, 'the pause');
  // One more frame drawn after the pause shows the paused panel.
  await page.evaluate(() => new Promise(resolve => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  const { tick } = await board_state(page);
  const pixels = await led_pixels(page);

  const folder = mkdtempSync(join(tmpdir(), 'glowgrid-dump-'));
  try {
    const dump = join(folder, 'panels.raw');
    execFileSync(glowgrid_path, ['--dump', dump, '--seconds', String((tick + 2) * 0.042)], { cwd: run_dir });
    const panels = readFileSync(dump);
    assert.ok(panels.length >= tick * 576);
    const panel = panels.subarray((tick - 1) * 576, tick * 576);
    let lit = 0;
    for (let i = 0; i < 576; ++i) {
      const [red, green, blue] = pixels[i];
      assert.ok(Math.abs(red - shade_of(panel[i])) <= 1 && green === 0 && blue === 0,
        `LED ${i} (row ${Math.floor(i / 24)}, column ${i % 24}) at tick ${tick}: canvas ${pixels[i]}, panel level ${panel[i]}`);
      if (panel[i] > 0) ++lit;
    }
    assert.ok(lit >= 20, `only ${lit} LEDs lit at tick ${tick}`);
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
  assert.deepEqual(problems, []);
  await page.close();
}));

test('the buttons and keys pause, step, skip, swap the colour and switch the glow', () => with_glowgrid(async glowgrid => {
  const { page, problems } = await open_page(chromium.browser, glowgrid.url);
  await wait_for(async () => (await board_state(page)).tick >= 40, 'tick 40');

  await page.click('#pause');
  const paused = await wait_for(async () => { const s = await board_state(page); return s.paused && s; }, 'the pause');
  assert.match(paused.status, /· paused ·/);
  assert.equal(await page.$eval('#pause', button => button.textContent), 'Resume');
  // Paused means still: the tick stays while frames would have come.
  await new Promise(resolve => setTimeout(resolve, 300));
  assert.equal((await board_state(page)).tick, paused.tick);

  await page.click('#step');
  await wait_for(async () => (await board_state(page)).tick === paused.tick + 1, 'one step');
  await page.keyboard.press('n');
  await wait_for(async () => (await board_state(page)).tick === paused.tick + 2, 'a step by N');
  assert.match((await board_state(page)).status, new RegExp(`^tick ${paused.tick + 2} `));

  await page.click('#colour');
  await wait_for(async () => (await board_state(page)).blue, 'the blue board');
  await page.evaluate(() => new Promise(resolve => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  const blue = await led_pixels(page);
  assert.ok(blue.every(([red, green, b]) => red === 0 && green === 0 && b >= shade_of(0) - 1), 'every LED blue');
  await page.keyboard.press('c');
  await wait_for(async () => !(await board_state(page)).blue, 'the red board again');

  await page.click('#glow');
  await wait_for(async () => !(await board_state(page)).glow, 'the glow off');
  assert.equal(await page.$eval('#glow', button => button.getAttribute('aria-pressed')), 'false');
  await page.keyboard.press('f');
  await wait_for(async () => (await board_state(page)).glow, 'the glow on');

  await page.keyboard.press('p');
  await wait_for(async () => !(await board_state(page)).paused, 'the resumption');

  // A skip adds a second of show time: about 24 ticks more than the clock alone gives.
  const before_skip = await board_state(page);
  const started = Date.now();
  await page.click('#skip');
  await wait_for(async () => (await board_state(page)).tick - before_skip.tick >= (Date.now() - started) / 42 + 18,
    'the skipped second');
  assert.deepEqual(problems, []);
  await page.close();
}));

test('the page says when the server goes away, and that it was restarted when it comes back', async () => {
  const first = await start_glowgrid();
  const address = new URL(first.url).host;
  const { page } = await open_page(chromium.browser, first.url, { width: 1280, height: 800 });
  await wait_for(async () => (await board_state(page)).frames > 24, 'a second of the first show');
  const notice = () => page.$eval('#notice', element => (element.hidden ? '' : element.textContent));
  const disabled = () => page.$$eval('#controls button', list => list.filter(b => b.disabled).map(b => b.id));
  const dimmed = async () => Number(await page.$eval('#board', canvas => getComputedStyle(canvas).opacity)) < 0.5;
  assert.equal(await notice(), '');
  assert.deepEqual(await disabled(), ['step']);

  assert.equal(await stop_glowgrid(first), 0);
  await wait_for(async () => { const s = await board_state(page); return !s.connected && /offline/.test(s.status); },
    'the page to notice');
  // Over the dimmed board; what asks the server cannot be pressed, what is this screen's can.
  assert.match(await notice(), /connection to glowgrid is lost/);
  assert.deepEqual(await disabled(), ['pause', 'step', 'skip', 'colour', 'glow']);
  await wait_for(dimmed, 'the board dimmed');
  if (process.env.WEB_PICTURES) await page.screenshot({ path: join(process.env.WEB_PICTURES, 'web_page_offline.png') });

  const second = await start_glowgrid(address);
  try {
    const frames = (await board_state(page)).frames;
    await wait_for(async () => { const s = await board_state(page); return s.connected && s.frames > frames + 5; },
      'frames from the new server');
    assert.match((await board_state(page)).status, / · live$/);
    // The tick began again: the page says why.
    assert.match(await notice(), /glowgrid was restarted, and the show began again/);
    assert.deepEqual(await disabled(), ['step']);
    await wait_for(async () => !(await dimmed()), 'the board bright again');
  } finally {
    await page.close();
    assert.equal(await stop_glowgrid(second), 0);
  }
});

test('beyond the loopback, commands need the token and the page asks for it', async () => {
  const glowgrid = await start_glowgrid('0.0.0.0:0');
  try {
    assert.match(glowgrid.token, /^[0-9a-f]{32}$/);
    // Every interface: the machine's own addresses are named, here only the loopback.
    assert.equal(new URL(glowgrid.url).hostname, '127.0.0.1');
    const url = `http://127.0.0.1:${new URL(glowgrid.url).port}/`;
    const { page } = await open_page(chromium.browser, url);
    await wait_for(async () => (await board_state(page)).frames > 2, 'frames');
    assert.equal(await post(page, 'pause'), 401);
    await page.click('#pause');
    await wait_for(() => page.$eval('#token-form', form => !form.hidden), 'the token field');
    await page.type('#token', glowgrid.token);
    await page.click('#token-form button');
    await page.click('#pause');
    await wait_for(async () => (await board_state(page)).paused, 'the pause with the token');
    await page.close();
  } finally {
    assert.equal(await stop_glowgrid(glowgrid), 0);
  }
});

test('the token from the address is taken out of the address bar and the history', async () => {
  const glowgrid = await start_glowgrid('0.0.0.0:0');
  try {
    const url = `http://127.0.0.1:${new URL(glowgrid.url).port}/`;
    const { page, problems } = await open_page(chromium.browser, `${url}#token=${glowgrid.token}`);
    await wait_for(async () => (await board_state(page)).frames > 2, 'frames');
    assert.equal(page.url(), url);
    const session = await page.createCDPSession();
    const { entries } = await session.send('Page.getNavigationHistory');
    assert.ok(entries.length > 0);
    for (const entry of entries) assert.ok(!entry.url.includes(glowgrid.token), entry.url);
    // The tab still has it: commands work, and after a reload too.
    await page.click('#pause');
    await wait_for(async () => (await board_state(page)).paused, 'the pause with the token');
    await page.reload({ waitUntil: 'load' });
    // Paused, the board sends the frame it shows to a viewer that joins, and no more.
    await wait_for(async () => { const s = await board_state(page); return s.connected && s.paused; }, 'the paused board');
    assert.equal(page.url(), url);
    await page.click('#pause');
    await wait_for(async () => !(await board_state(page)).paused, 'the resumption after the reload');
    assert.deepEqual(problems, []);
    await page.close();
  } finally {
    assert.equal(await stop_glowgrid(glowgrid), 0);
  }
});

// What a page of another site runs: it reads the state, pauses the show and watches the
// frames of the server at `base`, and says what it got.
const attack_page = base => `<!doctype html><title>a page of another site</title><script>
  window.result = (async () => {
    const got = { state: 0, command: 0, frames: 0, socket: 'open' };
    try { got.state = (await fetch('${base}/api/state')).status; } catch (error) { got.state = String(error); }
    try {
      got.command = (await fetch('${base}/api/command', { method: 'POST', headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ command: 'pause' }) })).status;
    } catch (error) { got.command = String(error); }
    await new Promise(resolve => {
      const socket = new WebSocket('${base.replace('http', 'ws')}/live');
      socket.onmessage = () => { got.frames += 1; };
      socket.onerror = () => { got.socket = 'error'; };
      socket.onclose = () => { got.socket = got.socket === 'open' ? 'closed' : got.socket; resolve(); };
      setTimeout(() => { socket.close(); resolve(); }, 2000);
    });
    return got;
  })();
</script>`;

// Opens `address` in `browser` with its document served as the page of another site
// (its own server, before the name was pointed at this machine), and returns what the
// page's script got.
async function run_attack(browser, address, base) {
  const page = await browser.newPage();
  await page.setRequestInterception(true);
  page.on('request', request => {
    if (request.url() === address) request.respond({ status: 200, contentType: 'text/html', body: attack_page(base) });
    else request.continue();
  });
  await page.goto(address, { waitUntil: 'load' });
  const got = await page.evaluate(() => window.result);
  await page.close();
  return got;
}

test('a page of another site, by a name pointed at the board or its own, can neither act nor watch', async () => {
  // Both names lead to this machine. Chromium's own guard, which keeps a page that came
  // from elsewhere off the loopback, is switched off: not every browser has one, and
  // here the server must refuse.
  const rebinding = await launch_browser(['--host-resolver-rules=MAP rebound.example 127.0.0.1, MAP other.example 127.0.0.1',
    '--disable-features=BlockInsecurePrivateNetworkRequests,PrivateNetworkAccessSendPreflights,' +
    'PrivateNetworkAccessRespectPreflightResults,LocalNetworkAccessChecks']);
  const glowgrid = await start_glowgrid();
  try {
    const port = new URL(glowgrid.url).port;
    // DNS rebinding: the page's own name now leads to the board; the server sees that
    // name as Host and answers 421 (the browser lets the page read that much).
    const rebound = `http://rebound.example:${port}`;
    const by_name = await run_attack(rebinding.browser, `${rebound}/attack`, rebound);
    assert.equal(by_name.state, 421, JSON.stringify(by_name));
    assert.equal(by_name.command, 421, JSON.stringify(by_name));
    assert.equal(by_name.frames, 0, JSON.stringify(by_name));
    // Another site's page calling the board by its right name: the browser sends the
    // page's Origin, and the command and the WebSocket are refused.
    const elsewhere = await run_attack(rebinding.browser, `http://other.example:${port}/attack`, `http://127.0.0.1:${port}`);
    assert.equal(elsewhere.frames, 0, JSON.stringify(elsewhere));
    assert.notEqual(elsewhere.command, 202, JSON.stringify(elsewhere));
    const state = await (await fetch(`${glowgrid.url}api/state`)).json();
    assert.equal(state.paused, false);
    // The board's own page still plays.
    const { page } = await open_page(chromium.browser, glowgrid.url);
    await wait_for(async () => (await board_state(page)).frames > 2, 'frames on the own page');
    await page.close();
  } finally {
    assert.equal(await stop_glowgrid(glowgrid), 0);
    await rebinding.close();
  }
});
