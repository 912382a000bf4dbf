// bench/node's probe part: activeApplication() against spawning /bin/true from the same Node
// process, with the raw spawn of activeprobe between them (what the package adds), interleaved so
// a busy machine skews all alike. Usage: node bench/node_probe.mjs TOOLS_DIR RUNS
import { spawn } from 'node:child_process';
import { performance } from 'node:perf_hooks';
import { activeApplication } from '../packages/node/index.mjs';

const [toolsDir, runsText] = process.argv.slice(2);
const runs = Number(runsText);

// A child with the package's stdio, awaited to its close, its output read.
function spawned(file) {
  return new Promise((resolve, reject) => {
    const child = spawn(file, [], { stdio: ['ignore', 'pipe', 'ignore'] });
    const chunks = [];
    child.stdout.on('data', (chunk) => chunks.push(chunk));
    child.on('error', reject);
    child.on('close', () => resolve(Buffer.concat(chunks).toString()));
  });
}

const contenders = {
  'activeApplication()': () => activeApplication({ toolsDir }),
  'spawn activeprobe, read its line': () => spawned(`${toolsDir}/activeprobe`),
  'spawn /bin/true': () => spawned('/bin/true'),
};
const times = Object.fromEntries(Object.keys(contenders).map((name) => [name, []]));

const first = await activeApplication({ toolsDir });
if (first.path !== '/usr/bin/xterm' || !first.shown) throw new Error(`the xterm is not in front: ${JSON.stringify(first)}`);
for (let i = 0; i < 30; i += 1) for (const run of Object.values(contenders)) await run();
const order = Object.entries(contenders);
for (let i = 0; i < runs; i += 1) {
  // Each contender goes first in turn, so none always follows the same one.
  for (const [name, run] of [...order.slice(i % order.length), ...order.slice(0, i % order.length)]) {
    const t0 = performance.now();
    await run();
    times[name].push(performance.now() - t0);
  }
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const p90 = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length * 0.9)];
const baseline = median(times['spawn /bin/true']);
console.log(`Node ${process.version}, ${runs} runs each, interleaved; median and p90 in ms, median against /bin/true`);
for (const [name, values] of Object.entries(times)) {
  console.log(`  ${name.padEnd(34)} ${median(values).toFixed(2).padStart(7)} ${p90(values).toFixed(2).padStart(7)}` +
    `  ${(median(values) / baseline).toFixed(2)}x`);
}
console.log(`  goal: activeApplication() within 1.30x of spawning /bin/true`);
