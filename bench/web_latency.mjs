// The web server's figures against glowgrid --headless --serve, each in a fresh glowgrid:
// render-to-receipt latency in the browser (one chromium page, the other viewers from
// web_viewers) and the server thread's CPU use, with 1, 10 and 100 viewers; then 100
// viewers for 60 s with one that stops reading, next to a run with no viewers.
//   node bench/web_latency.mjs   (run by bench/web_figures inside a network namespace)
import { spawn } from 'node:child_process';
import { readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { board_state, launch_browser, open_page, start_glowgrid, stop_glowgrid, wait_for }
  from '../tests/sim/web/browser.mjs';

const viewers_tool = process.env.WEB_VIEWERS_TOOL;
const seconds = Number(process.env.WEB_SECONDS || 20);
const long_seconds = Number(process.env.WEB_LONG_SECONDS || 60);
const ticks_per_second = Number(process.env.CLOCK_TICKS || 100);

// CPU seconds of one thread (by name) or of the whole process.
function cpu_seconds(pid, thread_name) {
  let total = 0;
  for (const task of readdirSync(`/proc/${pid}/task`)) {
    if (thread_name && readFileSync(`/proc/${pid}/task/${task}/comm`, 'utf8').trim() !== thread_name) continue;
    const fields = readFileSync(`/proc/${pid}/task/${task}/stat`, 'utf8').split(') ')[1].split(' ');
    total += (Number(fields[11]) + Number(fields[12])) / ticks_per_second;
  }
  return total;
}

function run_viewers(port, count, run_seconds, stalled) {
  return new Promise((resolve, reject) => {
    const args = [String(port), String(count), String(run_seconds)];
    if (stalled) args.push('--stalled');
    const child = spawn(viewers_tool, args, { stdio: ['ignore', 'pipe', 'inherit'] });
    let out = '';
    child.stdout.on('data', chunk => { out += chunk; });
    child.on('exit', code => (code === 0 ? resolve(out.trim()) : reject(new Error(`web_viewers: ${code}`))));
  });
}

const percentile = (values, p) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(p * sorted.length))];
};

const chromium = await launch_browser();
try {
  console.log(`== ${seconds} s each: latency from render to receipt in the page, server thread CPU`);
  for (const viewers of [0, 1, 10, 100]) {
    const glowgrid = await start_glowgrid();
    const port = new URL(glowgrid.url).port;
    let page = null;
    if (viewers > 0) {
      ({ page } = await open_page(chromium.browser, glowgrid.url));
      await wait_for(async () => (await board_state(page)).frames > 5, 'frames');
    }
    const others = viewers > 1 ? run_viewers(port, viewers - 1, seconds, false) : null;
    await new Promise(resolve => setTimeout(resolve, 1000));
    if (page) await page.evaluate(() => { window.glowgrid.latencies_ms = []; window.glowgrid.keep_latencies = true; });
    const server_before = cpu_seconds(glowgrid.child.pid, 'glowgrid-web');
    const all_before = cpu_seconds(glowgrid.child.pid);
    const started = Date.now();
    await new Promise(resolve => setTimeout(resolve, (seconds - 2) * 1000));
    const wall = (Date.now() - started) / 1000;
    const server = (cpu_seconds(glowgrid.child.pid, 'glowgrid-web') - server_before) / wall * 100;
    const all = (cpu_seconds(glowgrid.child.pid) - all_before) / wall * 100;
    let latency = '';
    if (page) {
      const latencies = await page.evaluate(() => window.glowgrid.latencies_ms);
      latency = `latency p50 ${percentile(latencies, 0.5).toFixed(2)} ms, p99 ${percentile(latencies, 0.99).toFixed(2)} ms ` +
        `over ${latencies.length} frames; `;
      await page.close();
    }
    if (others) await others;
    console.log(`${String(viewers).padStart(3)} viewers: ${latency}server thread ${server.toFixed(2)} % of a core, ` +
      `glowgrid in all ${all.toFixed(2)} %`);
    await stop_glowgrid(glowgrid);
  }

  console.log(`== ${long_seconds} s: tick jitter with no viewers, then 100 viewers of which one stops reading`);
  for (const [count, stalled] of [[1, false], [99, true]]) {
    const glowgrid = await start_glowgrid();
    console.log(await run_viewers(new URL(glowgrid.url).port, count, long_seconds, stalled));
    await stop_glowgrid(glowgrid);
  }
} finally {
  await chromium.close();
}
