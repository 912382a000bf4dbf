'use strict';
// watchDrags() against stand-in sentries: the lines, bad lines, deaths and restarts, closing.
const { test, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { once } = require('node:events');
const { watchDrags, codes } = require('desktop-probes');
const { toolsDirWith, removeStandIns, alive, waitUntil, recordEvents } = require('./stand_ins');

// Every watcher a test opened is closed at the end, so a failed test leaves no sentry running.
const opened = [];
function watch(options) {
  const watcher = watchDrags(options);
  opened.push(watcher);
  return watcher;
}
after(async () => {
  await Promise.all(opened.map((watcher) => watcher.close()));
  removeStandIns();
});

// A sentry that prints these printf formats one by one, then waits for the end of its input.
function printingSentry(...writes) {
  const body = writes.map((w) => `printf '${w}'; sleep 0.02`).join('\n');
  return toolsDirWith({ grabsentry: `${body}\ncat >/dev/null` });
}

const names = (events) => events.map(([name]) => name);

// The events of a sentry's lines, up to its close.
async function eventsOf(toolsDir, until) {
  const watcher = watch({ toolsDir });
  const events = recordEvents(watcher);
  await waitUntil(() => until(events));
  const exit = await watcher.close();
  return { events, exit, watcher };
}

test('the documented lines', async (t) => {
  await t.test('a start then an end', async () => {
    const { events, exit } = await eventsOf(printingSentry(String.raw`{"drag":true}\n`, String.raw`{"drag":false}\n`),
      (e) => names(e).includes('end'));
    assert.deepEqual(names(events), ['spawn', 'start', 'end', 'close']);
    assert.deepEqual(events[2][1], { reason: 'line' });
    assert.deepEqual(exit, { code: 0, signal: null });
  });
  await t.test('a line in pieces, and two in one write', async () => {
    const { events } = await eventsOf(
      printingSentry('{"dr', String.raw`ag":true}\n{"drag":false}\n{"drag":tr`, String.raw`ue}\n`),
      (e) => names(e).filter((n) => n === 'start').length === 2);
    assert.deepEqual(names(events), ['spawn', 'start', 'end', 'start', 'end', 'close']);
    assert.deepEqual(events[4][1], { reason: 'close' }, 'closed in mid-drag: an end');
  });
});

test('anything else is an error event, and the watcher goes on', async (t) => {
  const cases = [
    ['blank inside', String.raw`{"drag": true}\n`, codes.BAD_LINE],
    ['carriage return', String.raw`{"drag":true}\r\n`, codes.BAD_LINE],
    ['another object', String.raw`{"path":"","shown":false}\n`, codes.BAD_LINE],
    ['an empty line', String.raw`\n`, codes.BAD_LINE],
    ['invalid UTF-8', String.raw`\377\n`, codes.BAD_LINE],
    ['an end with no start', String.raw`{"drag":false}\n`, codes.OUT_OF_ORDER],
  ];
  for (const [name, bad, code] of cases) {
    await t.test(name, async () => {
      const { events } = await eventsOf(printingSentry(bad, String.raw`{"drag":true}\n`),
        (e) => names(e).includes('start'));
      assert.deepEqual(names(events), ['spawn', 'error', 'start', 'end', 'close']);
      assert.equal(events[1][1].code, code);
    });
  }
  await t.test('a start during a drag', async () => {
    const { events } = await eventsOf(printingSentry(String.raw`{"drag":true}\n{"drag":true}\n{"drag":false}\n`),
      (e) => names(e).includes('end'));
    assert.deepEqual(names(events), ['spawn', 'start', 'error', 'end', 'close']);
    assert.equal(events[2][1].code, codes.OUT_OF_ORDER);
  });
  await t.test('a flood without line feeds: one error, then lines again', async () => {
    const { events } = await eventsOf(printingSentry('x'.repeat(5000), 'y'.repeat(5000), String.raw`\n{"drag":true}\n`),
      (e) => names(e).includes('start'));
    assert.deepEqual(names(events), ['spawn', 'error', 'start', 'end', 'close']);
    assert.ok(events[1][1].line.length <= 5000);
  });
});

test('with no error listener, a bad line is a process warning, never a throw', async () => {
  const warnings = [];
  const onWarning = (warning) => warnings.push(warning);
  process.on('warning', onWarning);
  try {
    const watcher = watch({ toolsDir: printingSentry(String.raw`garbage\n`, String.raw`{"drag":true}\n`) });
    // once() would listen for 'error' itself.
    await new Promise((resolve) => watcher.on('start', resolve));
    await watcher.close();
    await waitUntil(() => warnings.length > 0);
    assert.equal(warnings[0].code, codes.BAD_LINE);
  } finally {
    process.off('warning', onWarning);
  }
});

test('a sentry that dies in mid-drag: an end, then restarts with capped backoff', async () => {
  // Three runs start a drag and die; the fourth stays.
  const dir = toolsDirWith({
    grabsentry: `count="$(dirname "$0")/count"
n=$(cat "$count" 2>/dev/null || echo 0)
echo $((n + 1)) >"$count"
if [ "$n" -lt 3 ]; then printf '{"drag":true}\\n'; exit 7; fi
cat >/dev/null`,
  });
  const watcher = watch({ toolsDir: dir, restartDelay: 40, maxRestartDelay: 100 });
  const events = recordEvents(watcher);
  const times = [];
  watcher.on('spawn', () => times.push(performance.now()));
  await waitUntil(() => names(events).filter((n) => n === 'spawn').length === 4);
  assert.equal(watcher.dragging, false, 'no drag believed under way');
  const exit = await watcher.close();
  assert.deepEqual(names(events), [
    'spawn', 'start', 'end', 'restart',
    'spawn', 'start', 'end', 'restart',
    'spawn', 'start', 'end', 'restart',
    'spawn', 'close']);
  const ends = events.filter(([name]) => name === 'end').map(([, end]) => end.reason);
  assert.deepEqual(ends, ['exit', 'exit', 'exit']);
  const restarts = events.filter(([name]) => name === 'restart').map(([, r]) => r);
  assert.deepEqual(restarts.map((r) => [r.code, r.signal, r.delay, r.attempt]),
    [[7, null, 40, 1], [7, null, 80, 2], [7, null, 100, 3]]);
  for (let i = 0; i < 3; i += 1) {
    assert.ok(times[i + 1] - times[i] >= restarts[i].delay - 1, `restart ${i + 1} waited its delay`);
  }
  assert.deepEqual(exit, { code: 0, signal: null });
});

test('a sentry killed while idle is restarted; close() during the wait starts none', async () => {
  const dir = toolsDirWith({ grabsentry: 'echo $$ >>"$(dirname "$0")/pids"; cat >/dev/null' });
  const watcher = watch({ toolsDir: dir, restartDelay: 60000, maxRestartDelay: 60000 });
  const events = recordEvents(watcher);
  const [pid] = await once(watcher, 'spawn');
  const pids = path.join(dir, 'pids');
  await waitUntil(() => fs.existsSync(pids));
  process.kill(pid, 'SIGKILL');
  const [restart] = await once(watcher, 'restart');
  assert.deepEqual([restart.code, restart.signal, restart.delay], [null, 'SIGKILL', 60000]);
  assert.equal(await watcher.close(), null);
  assert.deepEqual(names(events), ['spawn', 'restart', 'close']);
  assert.equal(fs.readFileSync(pids, 'utf8').trim().split('\n').length, 1);
});

test('close() while the sentry is slow to leave resolves once it has exited', async () => {
  const dir = toolsDirWith({ grabsentry: `printf '{"drag":true}\\n'; cat >/dev/null; sleep 0.3; touch "$(dirname "$0")/left"` });
  const watcher = watch({ toolsDir: dir });
  const events = recordEvents(watcher);
  await once(watcher, 'start');
  const pid = watcher.pid;
  const exit = await watcher.close();
  assert.ok(fs.existsSync(path.join(dir, 'left')), 'resolved after the sentry left');
  assert.equal(alive(pid), false);
  assert.deepEqual(exit, { code: 0, signal: null });
  assert.deepEqual(names(events), ['spawn', 'start', 'end', 'close']);
  assert.deepEqual(events[2][1], { reason: 'close' });
  assert.equal(watcher.close(), watcher.close(), 'one promise for every call');
});

test('close() kills a sentry that outstays closeTimeout', async () => {
  const dir = toolsDirWith({ grabsentry: "trap '' TERM; cat >/dev/null; exec sleep 30" });
  const watcher = watch({ toolsDir: dir, closeTimeout: 200 });
  await once(watcher, 'spawn');
  assert.deepEqual(await watcher.close(), { code: null, signal: 'SIGKILL' });
});

test('an AbortSignal closes the watcher', async () => {
  const dir = toolsDirWith({ grabsentry: 'cat >/dev/null; touch "$(dirname "$0")/left"' });
  const controller = new AbortController();
  const watcher = watch({ toolsDir: dir, signal: controller.signal });
  const events = recordEvents(watcher);
  await once(watcher, 'spawn');
  controller.abort();
  const [exit] = await once(watcher, 'close');
  assert.deepEqual(exit, { code: 0, signal: null });
  assert.ok(fs.existsSync(path.join(dir, 'left')), 'its input was closed');
  assert.deepEqual(names(events), ['spawn', 'close']);

  const never = watch({ toolsDir: dir, signal: AbortSignal.abort() });
  const neverEvents = recordEvents(never);
  await once(never, 'close');
  assert.deepEqual(names(neverEvents), ['close']);
});

test('a missing or non-executable sentry: an error, then close, no restart', async (t) => {
  const plain = toolsDirWith({ grabsentry: 'cat >/dev/null' });
  fs.chmodSync(path.join(plain, 'grabsentry'), 0o644);
  const cases = [['missing', toolsDirWith({}), codes.TOOL_MISSING], ['not executable', plain, codes.TOOL_NOT_EXECUTABLE]];
  for (const [name, dir, code] of cases) {
    await t.test(name, async () => {
      const watcher = watch({ toolsDir: dir });
      const events = recordEvents(watcher);
      // events.once would reject at the error event.
      await new Promise((resolve) => watcher.on('close', resolve));
      await new Promise((resolve) => setTimeout(resolve, 100));
      assert.deepEqual(names(events), ['error', 'close']);
      assert.equal(events[0][1].code, code);
      assert.equal(await watcher.close(), null);
    });
  }
});
