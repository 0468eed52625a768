// The page fitted to the room, in a real browser against glowgrid --headless --serve: at
// 1280 × 800, on a phone held upright (390 × 844, touch, device scale 3) and sideways,
// the board as large as the controls leave room for, every control in reach and none over
// it; each state of the buttons its own look; the glow as wide as the window's; the
// display curve; the board alone for a dark room. Screenshots go to WEB_PICTURES when set
// (the ones in docs/ are these).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { board_state, launch_browser, led_pixels, open_page, start_glowgrid, stop_glowgrid, wait_for }
  from './browser.mjs';

let chromium;
let glowgrid;
before(async () => {
  chromium = await launch_browser();
  glowgrid = await start_glowgrid();
});
after(async () => {
  assert.equal(await stop_glowgrid(glowgrid), 0, glowgrid.stderr());
  await chromium.close();
});

const desktop = { width: 1280, height: 800 };
const phone = { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
const phone_sideways = { ...phone, width: 844, height: 390 };

async function picture(page, name) {
  if (process.env.WEB_PICTURES) await page.screenshot({ path: join(process.env.WEB_PICTURES, name) });
}

// Boxes in CSS pixels: the canvas, the status line and every button, for those shown.
const layout = page => page.evaluate(() => {
  const box = element => {
    const r = element.getBoundingClientRect();
    return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height };
  };
  return {
    board: box(document.getElementById('board')),
    status: box(document.getElementById('status')),
    buttons: [...document.querySelectorAll('#controls button')].filter(b => b.offsetParent !== null)
      .map(b => ({ id: b.id, ...box(b) })),
  };
});

const overlap = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;

async function playing_page(viewport) {
  const { page, problems } = await open_page(chromium.browser, glowgrid.url, viewport);
  await wait_for(async () => (await board_state(page)).frames >= 10, 'frames');
  // Settled: the board drawn at the size the layout gives it.
  await page.evaluate(() => new Promise(resolve => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  return { page, problems };
}

test('the board fills the room the controls leave, and the controls are in reach and never over it', async () => {
  const rooms = [
    {
      name: 'at 1280 × 800', viewport: desktop, picture: 'web_page.png',
      // One bar under the board, the board nearly the window's height.
      check({ board, buttons }) {
        assert.ok(board.height >= 0.85 * 800, `board ${board.height} high`);
        for (const b of buttons) assert.ok(b.top >= board.bottom, `${b.id} not under the board`);
        assert.equal(new Set(buttons.map(b => Math.round(b.top))).size, 1, 'the buttons in one row');
      },
    },
    {
      name: 'on a phone held upright', viewport: phone, picture: 'web_page_phone.png',
      // The board across the whole width; one bar of buttons along the bottom, where a
      // thumb reaches, none alone on a row of its own.
      check({ board, buttons }) {
        assert.ok(board.width >= 0.97 * 390, `board ${board.width} wide`);
        assert.equal(new Set(buttons.map(b => Math.round(b.top))).size, 1, 'the buttons in one row');
        for (const b of buttons) {
          assert.ok(b.bottom >= 844 - 70, `${b.id} ends at ${b.bottom}, not at the bottom`);
          assert.ok(b.width >= 44, `${b.id} ${b.width} wide`);
        }
      },
    },
    {
      name: 'on a phone held sideways', viewport: phone_sideways, picture: 'web_page_phone_landscape.png',
      // The board the whole height, the controls beside it.
      check({ board, buttons }) {
        assert.ok(board.height >= 0.97 * 390, `board ${board.height} high`);
        for (const b of buttons) assert.ok(b.left >= board.right, `${b.id} not beside the board`);
      },
    },
  ];
  for (const room of rooms) {
    const { page, problems } = await playing_page(room.viewport);
    const shown = await layout(page);
    await picture(page, room.picture);
    const where = `${room.name}: ${JSON.stringify(shown)}`;
    assert.equal(shown.buttons.length, 7, where);
    assert.ok(Math.abs(shown.board.width - shown.board.height) < 1, where);
    for (const b of shown.buttons) {
      assert.ok(b.height >= 44, `${room.name}: ${b.id} ${b.height} high`);
      assert.ok(b.left >= 0 && b.top >= 0 && b.right <= room.viewport.width && b.bottom <= room.viewport.height,
        `${room.name}: ${b.id} outside the window`);
      assert.ok(!overlap(b, shown.board), `${room.name}: ${b.id} over the board`);
      for (const other of shown.buttons)
        if (other !== b) assert.ok(!overlap(b, other), `${room.name}: ${b.id} over ${other.id}`);
    }
    assert.ok(!overlap(shown.status, shown.board), `${room.name}: the status line over the board`);
    room.check(shown);
    assert.deepEqual(problems, [], room.name);
    await page.close();
  }
});

// What makes a button look the way it does.
const look = (page, selector) => page.$eval(selector, element => {
  const style = getComputedStyle(element);
  return [style.backgroundColor, style.borderColor, style.color, style.boxShadow].join(' | ');
});

test('paused, the glow on, the curve on and the colour each show as their own', async () => {
  const { page, problems } = await playing_page(phone);
  const plain = await look(page, '#curve');
  const glow_on = await look(page, '#glow');
  assert.notEqual(glow_on, plain, 'the glow on looks like a button at rest');
  const lamp = () => page.$eval('#colour .swatch', element => getComputedStyle(element).backgroundColor);
  assert.equal(await lamp(), 'rgb(252, 0, 0)');

  await page.tap('#pause');
  await wait_for(async () => (await board_state(page)).paused, 'the pause');
  const paused = await look(page, '#pause');
  assert.notEqual(paused, plain);
  assert.notEqual(paused, glow_on, 'paused looks like the glow on');
  await page.tap('#glow');
  await wait_for(async () => !(await board_state(page)).glow, 'the glow off');
  assert.notEqual(await look(page, '#glow'), glow_on);
  await page.tap('#curve');
  const curve_on = await look(page, '#curve');
  assert.equal(await page.$eval('#curve', button => button.getAttribute('aria-pressed')), 'true');
  assert.ok(new Set([plain, glow_on, paused, curve_on]).size === 4, 'two states share a look');
  await page.tap('#colour');
  await wait_for(async () => (await board_state(page)).blue, 'the blue board');
  await wait_for(async () => await lamp() === 'rgb(0, 0, 252)', 'the blue lamp');
  await picture(page, 'web_page_phone_pressed.png');

  for (const selector of ['#curve', '#colour', '#glow', '#pause']) await page.tap(selector);
  await wait_for(async () => { const s = await board_state(page); return !s.paused && s.glow && !s.blue; }, 'as before');
  assert.deepEqual(problems, []);
  await page.close();
});

// Lit at `level` or brighter, the LEDs of the page's panel.
const lit_at = (page, level) => page.evaluate(least => [...window.glowgrid.panel].filter(v => v >= least).length, level);

test('the glow is as wide as the window\'s, and the curve lifts the dim levels', async () => {
  const { page, problems } = await playing_page(desktop);
  // Paused where several LEDs glow.
  await wait_for(async () => await lit_at(page, 56) >= 6, 'glowing LEDs', 60000);
  await page.click('#pause');
  await wait_for(async () => (await board_state(page)).paused, 'the pause');
  await page.evaluate(() => new Promise(resolve => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  const { panel, pitch, pixels_at } = await page.evaluate(() => {
    const b = window.glowgrid;
    const canvas = document.getElementById('board');
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    const at = (x, y) => { const i = (Math.floor(y) * canvas.width + Math.floor(x)) * 4; return [data[i], data[i + 1], data[i + 2]]; };
    // Where four LEDs meet, and just beside each LED towards the next one on its right.
    const corners = [], beside = [];
    for (let row = 0; row < 23; ++row) {
      for (let column = 0; column < 23; ++column) {
        const [x, y] = b.led_centre(row, column);
        corners.push(at(x + b.pitch / 2, y + b.pitch / 2));
        beside.push(at(x + 0.45 * b.pitch, y));
      }
    }
    return { panel: [...b.panel], pitch: b.pitch, pixels_at: { corners, beside } };
  });
  assert.ok(pitch > 20);
  // The window's glow reaches 0.62 spacings from an LED's middle, short of the points
  // where four LEDs meet (0.71): they stay black however bright the LEDs around them.
  pixels_at.corners.forEach((pixel, n) => assert.deepEqual(pixel, [0, 0, 0], `the corner after LED ${n}`));
  // Beside a glowing LED, between its body and the next, the glow shows.
  let seen = 0;
  for (let row = 0; row < 23; ++row) {
    for (let column = 0; column < 23; ++column) {
      if (panel[row * 24 + column] < 60) continue;
      assert.ok(pixels_at.beside[row * 23 + column][0] > 20, `no glow beside LED ${row * 24 + column}`);
      ++seen;
    }
  }
  assert.ok(seen > 0, 'no LED at 60 or more');

  // The curve: 0.25 + 0.73828125·√(v/63) for every LED, dark and full as without it.
  const curved = v => Math.round((0.25 + 0.73828125 * Math.sqrt(v / 63)) * 255);
  await page.keyboard.press('g');
  await page.evaluate(() => new Promise(resolve => requestAnimationFrame(resolve)));
  const pixels = await led_pixels(page);
  pixels.forEach(([red, green, blue], i) =>
    assert.ok(Math.abs(red - curved(panel[i])) <= 1 && green === 0 && blue === 0, `LED ${i}: ${pixels[i]} for ${panel[i]}`));
  assert.equal(curved(0), 64);
  await picture(page, 'web_page_curve.png');
  await page.keyboard.press('g');
  await page.click('#pause');
  assert.deepEqual(problems, []);
  await page.close();
});

test('the board alone for a dark room: no controls, dimmed, until a tap brings them back', async () => {
  for (const viewport of [phone, desktop]) {
    const { page, problems } = await playing_page(viewport);
    const press = selector => (viewport.hasTouch ? page.tap(selector) : page.click(selector));
    await press('#dark');
    await wait_for(() => page.$eval('#panel', panel => panel.offsetParent === null), 'the controls gone');
    await page.evaluate(() => new Promise(resolve => setTimeout(resolve, 600))); // the dimming's fade
    const shown = await layout(page);
    assert.deepEqual(shown.buttons, []);
    assert.ok(shown.board.width >= 0.97 * Math.min(viewport.width, viewport.height), JSON.stringify(shown.board));
    const opacity = Number(await page.$eval('#board', canvas => getComputedStyle(canvas).opacity));
    assert.ok(opacity > 0.2 && opacity <= 0.6, `opacity ${opacity}`);
    if (viewport === phone) await picture(page, 'web_page_phone_dark.png');
    await press('#board');
    await wait_for(() => page.$eval('#panel', panel => panel.offsetParent !== null), 'the controls back');
    // And by key.
    await page.keyboard.press('b');
    await wait_for(() => page.$eval('#panel', panel => panel.offsetParent === null), 'the controls gone by B');
    await page.keyboard.press('b');
    await wait_for(() => page.$eval('#panel', panel => panel.offsetParent !== null), 'the controls back by B');
    assert.deepEqual(problems, []);
    await page.close();
  }
});
