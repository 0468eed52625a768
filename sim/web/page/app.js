// The live board: frames from the WebSocket at /live, drawn on the canvas as round LEDs
// in the simulator's colours; buttons and keys post commands to /api/command. What only
// this screen changes (the display curve, the board alone for a dark room) stays here.
'use strict';

const side = 24;
const header_size = 24;
const flare_threshold = 48;

const stage = document.getElementById('stage');
const canvas = document.getElementById('board');
const notice = document.getElementById('notice');
const context = canvas.getContext('2d', { alpha: false });
const status_line = document.getElementById('status');
const schedule_line = document.getElementById('schedule');
const pause_button = document.getElementById('pause');
const curve_button = document.getElementById('curve');
const dark_button = document.getElementById('dark');
// The buttons that ask the server; without a connection they can do nothing.
const command_buttons = ['pause', 'step', 'skip', 'colour', 'glow'].map(id => document.getElementById(id));
const token_form = document.getElementById('token-form');
const token_input = document.getElementById('token');

// What the newest frame said, and the connection. Tests and benchmarks read it too.
const board = {
  tick: 0, viewers: 0, paused: false, glow: true, blue: false,
  panel: new Uint8Array(side * side),
  connected: false, frames: 0,
  schedule: undefined,  // /api/state's schedule: null without one, else {brightness, period}
  curve: false,         // the display curve: dim levels lifted on this screen
  board_only: false,    // the board alone, dimmed, for a dark room
  last_frame_ms: 0,     // when the last frame came, by this computer's clock
  latencies_ms: [],     // receipt time minus render time of each frame, for the benchmark
  keep_latencies: false,
  pitch: 0,             // canvas pixels from one LED centre to the next
  led_centre(row, column) { return [(column + 0.5) * this.pitch, (row + 0.5) * this.pitch]; },
};
window.glowgrid = board;

// An LED's channel for level v (0..63): 0.25 + v·3/256 of full, as the window draws it;
// with the display curve (as the window's G), 0.25 + 0.73828125·√(v/63), the same dark
// and full with the dim levels lifted so a text's halo and edges show.
const led_shade = Array.from({ length: 64 }, (_, v) => Math.round(Math.min(1, 0.25 + v * 3 / 256) * 255));
const curved_shade = Array.from({ length: 64 }, (_, v) => Math.round((0.25 + 0.73828125 * Math.sqrt(v / 63)) * 255));
const led_styles = {
  plain: {
    red: led_shade.map(s => `rgb(${s},0,0)`),
    blue: led_shade.map(s => `rgb(0,0,${s})`),
  },
  curved: {
    red: curved_shade.map(s => `rgb(${s},0,0)`),
    blue: curved_shade.map(s => `rgb(0,0,${s})`),
  },
};

// The glow sprites: a bright core in a soft halo, tinted (v − 48)·16 for v = 48..63, as
// wide as the window's. There a sprite's side is height · 4.5 / distance and one LED
// spacing (3 units) spans height · 3·cot(π/8) / 2 / distance, so a sprite is
// 9 / (3·cot(π/8)) = 1.2426 spacings across; cot(π/8) = 1 + √2.
const sprite_spacings = 9 / (3 * (1 + Math.SQRT2));
let sprites = { red: [], blue: [] };
let sprite_size = 0;

function make_sprites() {
  sprite_size = Math.max(2, Math.round(board.pitch * sprite_spacings));
  sprites = { red: [], blue: [] };
  const centre = sprite_size / 2;
  const profile = new Float32Array(sprite_size * sprite_size);
  for (let y = 0; y < sprite_size; ++y) {
    for (let x = 0; x < sprite_size; ++x) {
      const dx = (x + 0.5 - centre) / centre, dy = (y + 0.5 - centre) / centre;
      const fall = 1 - Math.min(1, dx * dx + dy * dy);
      profile[y * sprite_size + x] = Math.min(1, 0.3 * fall ** 8 + 0.7 * fall ** 1.5);
    }
  }
  for (const colour of ['red', 'blue']) {
    for (let v = flare_threshold; v < 64; ++v) {
      const gain = (v - flare_threshold) * 16;
      const sprite = document.createElement('canvas');
      sprite.width = sprite.height = sprite_size;
      const sprite_context = sprite.getContext('2d');
      const image = sprite_context.createImageData(sprite_size, sprite_size);
      for (let i = 0; i < profile.length; ++i) {
        const value = Math.round(profile[i] * gain);
        image.data[i * 4 + (colour === 'red' ? 0 : 2)] = value;
        image.data[i * 4 + 3] = 255;
      }
      sprite_context.putImageData(image, 0, 0);
      sprites[colour][v] = sprite;
    }
  }
}

// The board as large as the stage, the room the controls leave, allows.
function fit_to_window() {
  const css_size = Math.max(120, Math.floor(Math.min(stage.clientWidth, stage.clientHeight)));
  const ratio = window.devicePixelRatio || 1;
  canvas.style.width = canvas.style.height = `${css_size}px`;
  canvas.width = canvas.height = Math.round(css_size * ratio);
  board.pitch = canvas.width / side;
  make_sprites();
  draw();
}

// The glow goes under the LED bodies, so an LED's own colour shows at its centre.
function draw() {
  const colour = board.blue ? 'blue' : 'red';
  const led_style = board.curve ? led_styles.curved : led_styles.plain;
  context.globalCompositeOperation = 'source-over';
  context.fillStyle = '#000';
  context.fillRect(0, 0, canvas.width, canvas.height);
  if (board.glow) {
    context.globalCompositeOperation = 'lighter';
    for (let i = 0; i < side * side; ++i) {
      const v = board.panel[i];
      if (v < flare_threshold + 1) continue;
      const [x, y] = board.led_centre(Math.floor(i / side), i % side);
      context.drawImage(sprites[colour][v], x - sprite_size / 2, y - sprite_size / 2);
    }
    context.globalCompositeOperation = 'source-over';
  }
  const radius = board.pitch * 0.36;
  for (let i = 0; i < side * side; ++i) {
    const [x, y] = board.led_centre(Math.floor(i / side), i % side);
    context.fillStyle = led_style[colour][board.panel[i]];
    context.beginPath();
    context.arc(x, y, radius, 0, 2 * Math.PI);
    context.fill();
  }
}

let draw_pending = false;

function show_status() {
  if (board.connected) {
    status_line.textContent = `tick ${board.tick}${board.paused ? ' · paused' : ''} · ` +
      `${board.viewers} viewer${board.viewers === 1 ? '' : 's'} · live`;
  } else {
    status_line.textContent = `tick ${board.tick} · offline, reconnecting…`;
  }
  status_line.classList.toggle('offline', !board.connected);
  stage.classList.toggle('offline', !board.connected);
  for (const button of command_buttons) button.disabled = !board.connected;
  pause_button.textContent = board.paused ? 'Resume' : 'Pause';
  pause_button.setAttribute('aria-pressed', String(board.paused));
  document.getElementById('step').disabled = !board.connected || !board.paused;
  document.getElementById('glow').setAttribute('aria-pressed', String(board.glow));
  const colour = board.blue ? 'blue' : 'red';
  document.body.dataset.colour = colour;
  document.getElementById('colour').setAttribute('aria-label', `Colour: ${colour}`);
  curve_button.setAttribute('aria-pressed', String(board.curve));
}

// The notice over the board: `kind` 'offline' stays until the connection is back, any
// other goes after a few seconds.
let notice_timer = 0;

function show_notice(text, kind = '') {
  clearTimeout(notice_timer);
  notice.textContent = text;
  notice.className = kind;
  notice.hidden = false;
  if (kind !== 'offline') notice_timer = setTimeout(() => { notice.hidden = true; }, kind === 'hint' ? 4000 : 8000);
}

function hide_notice() {
  clearTimeout(notice_timer);
  notice.hidden = true;
}

function on_frame(data) {
  const received = performance.timeOrigin + performance.now();
  const bytes = new DataView(data);
  if (data.byteLength !== header_size + side * side) return;
  const tick = Number(bytes.getBigUint64(0, true));
  // A tick that goes back is a show begun again: glowgrid restarted while we were away,
  // or the show read anew (SIGHUP).
  if (first_frame_since_connect) {
    first_frame_since_connect = false;
    if (ever_connected && tick < board.tick) tell_news('began again');
    else if (ever_connected && !news) hide_notice();
    ever_connected = true;
  } else if (tick < board.tick) {
    show_notice('The show began again from its start.');
  }
  board.tick = tick;
  board.last_frame_ms = Date.now();
  const rendered_us = Number(bytes.getBigUint64(8, true));
  board.viewers = bytes.getUint32(16, true);
  const flags = bytes.getUint8(20);
  board.paused = (flags & 1) !== 0;
  board.glow = (flags & 2) !== 0;
  board.blue = (flags & 4) !== 0;
  board.panel.set(new Uint8Array(data, header_size));
  board.frames += 1;
  if (board.keep_latencies) board.latencies_ms.push(received - rendered_us / 1000);
  show_status();
  // One drawing per display frame, of the newest frame.
  if (!draw_pending) {
    draw_pending = true;
    requestAnimationFrame(() => { draw_pending = false; draw(); });
  }
}

// What the daily schedule does to the outputs now (the board here is never dimmed).
function schedule_text(schedule) {
  if (schedule === null) return 'No schedule: the outputs are at full brightness around the clock';
  const level = schedule.brightness === 0 ? 'blank' : `at ${schedule.brightness} %`;
  if (!schedule.period) return 'Schedule: the outputs are at full brightness now, outside every period';
  return `Schedule: the outputs are ${level} now, ${schedule.period.from}–${schedule.period.until}`;
}

async function fetch_schedule() {
  try {
    const state = await (await fetch('/api/state', { cache: 'no-store' })).json();
    board.schedule = state.schedule;
    schedule_line.textContent = schedule_text(state.schedule);
  } catch (error) {
    // The server is away; the status line says so, and the next look tries again.
  }
}

// Reconnects after a growing pause (0.25 s up to 4 s) until the server answers again.
let retry_ms = 250;
let ever_connected = false;
let first_frame_since_connect = false;
// What this connection found changed since the last: '', 'began again' (the show, on the
// same glowgrid) or 'restarted' (glowgrid itself, and so its show).
let news = '';

function tell_news(what) {
  if (news === 'restarted') return;
  news = what;
  show_notice(what === 'restarted' ? 'Reconnected: glowgrid was restarted, and the show began again.'
    : 'Reconnected: the show began again meanwhile.');
}

// When the server started, by its uptime: one that started after the last frame we had
// (give or take the network's delay) is a glowgrid restarted, even when its show starts
// (--from) past the tick we last saw.
async function note_server_start() {
  const heard_last = board.last_frame_ms;
  try {
    const state = await (await fetch('/api/state', { cache: 'no-store' })).json();
    const started = Date.now() - state.uptime_ms;
    if (heard_last !== 0 && started > heard_last - 250) tell_news('restarted');
  } catch (error) {
    // The ticks tell as well.
  }
}

function connect() {
  const socket = new WebSocket(`${location.protocol === 'https:' ? 'wss' : 'ws'}://${location.host}/live`);
  socket.binaryType = 'arraybuffer';
  socket.onopen = () => {
    board.connected = true;
    retry_ms = 250;
    first_frame_since_connect = true;
    news = '';
    show_status();
    note_server_start();
    fetch_schedule();
  };
  socket.onmessage = event => on_frame(event.data);
  socket.onclose = () => {
    const was_connected = board.connected;
    board.connected = false;
    show_status();
    if (was_connected) show_notice('The connection to glowgrid is lost. Reconnecting…', 'offline');
    else if (!ever_connected) show_notice('glowgrid does not answer. Trying again…', 'offline');
    setTimeout(connect, retry_ms);
    retry_ms = Math.min(4000, retry_ms * 2);
  };
}

// The token for a server beyond the loopback: from the address (#token=...) or typed in,
// kept for this browser tab. Once read, it is taken out of the address bar and the tab's
// history, where anyone looking over a shoulder or at the history would find it.
function token_from_address() {
  const fields = new URLSearchParams(location.hash.slice(1));
  const given = fields.get('token');
  if (given === null) return '';
  fields.delete('token');
  const rest = fields.toString();
  history.replaceState(history.state, '', location.pathname + location.search + (rest ? `#${rest}` : ''));
  if (given) sessionStorage.setItem('glowgrid-token', given);
  return given;
}
let token = token_from_address() || sessionStorage.getItem('glowgrid-token') || '';

async function post_command(command) {
  const headers = { 'Content-Type': 'application/json' };
  if (token) headers.Authorization = `Bearer ${token}`;
  try {
    const reply = await fetch('/api/command', { method: 'POST', headers, body: JSON.stringify({ command }) });
    if (reply.status === 401) {
      token_form.hidden = false;
      token_input.focus();
      fit_to_window();
    }
  } catch (error) {
    // The server is away; the status line already says so.
  }
}

token_form.addEventListener('submit', event => {
  event.preventDefault();
  token = token_input.value.trim();
  sessionStorage.setItem('glowgrid-token', token);
  token_form.hidden = true;
  fit_to_window();
});

const command_for_key = { c: 'swap_colour', f: 'glow', s: 'skip', n: 'step' };

function toggle_curve() {
  board.curve = !board.curve;
  show_status();
  draw();
}

// The board alone fills the screen, dimmed; the browser's full screen too where it allows,
// and leaving that full screen (Escape, say) brings the controls back.
let full_screen_ours = false;

function set_board_only(on) {
  board.board_only = on;
  document.body.classList.toggle('board-only', on);
  if (on) {
    show_notice('Tap the board (or press B) for the controls.', 'hint');
    if (document.fullscreenEnabled && !document.fullscreenElement)
      document.documentElement.requestFullscreen().then(() => {
        if (board.board_only) full_screen_ours = true;
        else document.exitFullscreen().catch(() => {});
      }, () => {});
  } else {
    if (notice.className === 'hint') hide_notice();
    if (full_screen_ours && document.fullscreenElement) document.exitFullscreen().catch(() => {});
    full_screen_ours = false;
  }
}

pause_button.addEventListener('click', () => post_command(board.paused ? 'resume' : 'pause'));
for (const button of document.querySelectorAll('button[data-command]'))
  button.addEventListener('click', () => post_command(button.dataset.command));
curve_button.addEventListener('click', toggle_curve);
dark_button.addEventListener('click', () => set_board_only(true));
stage.addEventListener('click', () => { if (board.board_only) set_board_only(false); });
document.addEventListener('fullscreenchange', () => {
  if (!document.fullscreenElement && full_screen_ours && board.board_only) set_board_only(false);
});

document.addEventListener('keydown', event => {
  if (event.target instanceof HTMLInputElement || event.ctrlKey || event.metaKey || event.altKey) return;
  const key = event.key.toLowerCase();
  if (key === 'g') toggle_curve();
  else if (key === 'b') set_board_only(!board.board_only);
  else if (key === 'escape' && board.board_only) set_board_only(false);
  else if (!board.connected) return;
  else if (key === 'p') post_command(board.paused ? 'resume' : 'pause');
  else if (command_for_key[key]) post_command(command_for_key[key]);
});

new ResizeObserver(fit_to_window).observe(stage);
fit_to_window();
show_status();
connect();
// The schedule changes by the minute, and with a reload of the config.
setInterval(fetch_schedule, 10000);
