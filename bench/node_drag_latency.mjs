// bench/node's sentry part: how long after a drag source takes XdndSelection, with the button
// held, the watcher's 'start' event comes, as bench/sentry_latency times the tool's own line.
// Usage: node bench/node_drag_latency.mjs TOOLS_DIR DRAG_DRIVER DRAGS   (DISPLAY set)
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { createInterface } from 'node:readline';
import { performance } from 'node:perf_hooks';
import { setTimeout as sleep } from 'node:timers/promises';
import { watchDrags } from '../packages/node/index.mjs';

const [toolsDir, driverPath, dragsText] = process.argv.slice(2);
const drags = Number(dragsText);

const driver = spawn(driverPath, [process.env.DISPLAY], { stdio: ['pipe', 'pipe', 'inherit'] });
const answers = createInterface({ input: driver.stdout })[Symbol.asyncIterator]();
async function send(command) {
  driver.stdin.write(`${command}\n`);
  const { value } = await answers.next();
  if (value !== 'ok') throw new Error(`drag_driver: ${command} gave ${value}`);
}
const within = (promise, ms, what) => Promise.race([promise,
  sleep(ms).then(() => { throw new Error(`no ${what} within ${ms} ms`); })]);

const watcher = watchDrags({ toolsDir });
watcher.on('error', (error) => { throw error; });
await once(watcher, 'spawn');
// Until the sentry reports a first drag, it may not be subscribed yet.
await send('press');
await sleep(200);
let ready = false;
for (let i = 0; i < 50 && !ready; i += 1) {
  const started = once(watcher, 'start');
  await send('take');
  ready = await within(started, 200, 'start').then(() => true, () => false);
}
await send('release');
if (!ready) throw new Error('the sentry never reported a drag');
if (watcher.dragging) await within(once(watcher, 'end'), 2000, 'end');

// Random waits put the takeover at every phase of the sentry's tick (the same seedless spread).
const ms = [];
for (let i = 0; i < drags; i += 1) {
  await send('press');
  await sleep(100 + Math.random() * 50);
  const started = once(watcher, 'start');
  const t0 = performance.now();
  await send('take');
  await within(started, 2000, 'start');
  ms.push(performance.now() - t0);
  const ended = once(watcher, 'end');
  await send('release');
  await within(ended, 2000, 'end');
  await sleep(60);
}
const exit = await watcher.close();
driver.stdin.end();
ms.sort((a, b) => a - b);
const at = (p) => ms[Math.min(ms.length - 1, Math.max(0, Math.ceil(p * ms.length) - 1))];
const mean = ms.reduce((sum, value) => sum + value, 0) / ms.length;
console.log(`drags=${ms.length} median_ms=${at(0.5).toFixed(2)} p99_ms=${at(0.99).toFixed(2)} ` +
  `max_ms=${ms[ms.length - 1].toFixed(2)} mean_ms=${mean.toFixed(2)} min_ms=${ms[0].toFixed(2)} exit=${exit.code}`);
