'use strict';
// The package over the built tools on a throwaway Xvfb desktop: an xterm in front, a real GTK
// drag made with xdotool. BUILT_TOOLS_DIR names the folder holding the tools.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { spawn, execFileSync } = require('node:child_process');
const { once } = require('node:events');
const { activeApplication, desktopStatus, watchDrags } = require('desktop-probes');

const toolsDir = process.env.BUILT_TOOLS_DIR;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const started = [];

function start(command, args) {
  const child = spawn(command, args, { stdio: 'ignore' });
  started.push(child);
  return child;
}

function xdotool(...args) {
  return execFileSync('xdotool', args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] }).trim();
}

async function until(condition, what, ms = 10000) {
  const end = Date.now() + ms;
  for (;;) {
    try {
      if (condition()) return;
    } catch {
      // not yet
    }
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(50);
  }
}

// The active window's process, once the one of pid is in front.
async function inFront(pid, what) {
  await until(() => xdotool('search', '--pid', String(pid)) !== '', `a window of ${what}`);
  await until(() => {
    if (xdotool('getactivewindow', 'getwindowpid') === String(pid)) return true;
    const [window] = xdotool('search', '--pid', String(pid)).split('\n');
    xdotool('windowactivate', window);
    return false;
  }, `${what} in front`);
}

test('the built tools from Node on Xvfb', { skip: !toolsDir && 'BUILT_TOOLS_DIR not set' }, async (t) => {
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x800x24', '-nolisten', 'tcp'],
    { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
  started.push(xvfb);
  t.after(async () => {
    for (const child of started.reverse()) child.kill();
    await Promise.all(started.map((child) => (child.exitCode === null && child.signalCode === null ? once(child, 'exit') : null)));
  });
  let number = '';
  for await (const chunk of xvfb.stdio[3]) {
    number += chunk;
    if (number.includes('\n')) break;
  }
  // Only this desktop: no Wayland compositor, session bus or runtime folder of the caller's.
  process.env.DISPLAY = `:${number.trim()}`;
  for (const name of ['WAYLAND_DISPLAY', 'DBUS_SESSION_BUS_ADDRESS', 'XDG_RUNTIME_DIR', 'SWAYSOCK']) delete process.env[name];
  process.env.NO_AT_BRIDGE = '1';
  start('openbox', []);
  await until(() => xdotool('getmouselocation') !== '', 'the server');
  await sleep(500);

  await t.test('desktopStatus() says both tools see everything', async () => {
    assert.deepEqual(await desktopStatus({ toolsDir, timeout: 10000 }),
      { desktop: 'x11', platform: 'linux', probe: 'all', reasons: [], sentry: 'all', session: 'x11' });
  });

  await t.test('activeApplication() names the xterm in front', async () => {
    const xterm = start('xterm', ['-geometry', '80x24+40+40']);
    await inFront(xterm.pid, 'the xterm');
    assert.deepEqual(await activeApplication({ toolsDir, timeout: 10000 }), { path: '/usr/bin/xterm', shown: true });
  });

  await t.test('a GTK drag gives start then end; close() ends the sentry with status 0', async () => {
    const demo = start('env', ['GDK_BACKEND=x11', 'gtk3-demo', '--run', 'clipboard']);
    await until(() => xdotool('search', '--name', '^Clipboard$') !== '', 'the clipboard demo');
    const window = xdotool('search', '--name', '^Clipboard$').split('\n')[0];
    xdotool('windowactivate', '--sync', window);
    await sleep(500);
    const watcher = watchDrags({ toolsDir });
    const events = [];
    for (const name of ['start', 'end', 'restart', 'error']) watcher.on(name, (argument) => events.push([name, argument]));
    await once(watcher, 'spawn');
    await sleep(1000);  // connected to the server
    // The demo's first image, a drag source, near the bottom left of the client area (xwininfo's
    // absolute place: xdotool's counts the frame twice under openbox).
    const info = execFileSync('xwininfo', ['-id', window], { encoding: 'utf8' });
    const field = (name) => Number(new RegExp(`${name}:\\s+(-?\\d+)`).exec(info)[1]);
    const x = field('Absolute upper-left X') + 22;
    const y = field('Absolute upper-left Y') + field('Height') - 28;
    // Up to three tries: a busy machine may keep GTK from taking the first for a drag.
    for (let attempt = 0; attempt < 3 && events.length === 0; attempt += 1) {
      xdotool('mousemove', String(x), String(y), 'sleep', '0.2', 'mousedown', '1', 'sleep', '0.2',
        'mousemove_relative', '5', '-3', 'sleep', '0.03', 'mousemove_relative', '5', '-3', 'sleep', '0.03',
        'mousemove_relative', '10', '-6', 'sleep', '0.03', 'mousemove_relative', '10', '-6', 'sleep', '0.03',
        'mousemove_relative', '20', '-12', 'sleep', '0.3', 'mouseup', '1');
      await sleep(500);
    }
    // A loaded machine may report the end a little later.
    await until(() => events.length !== 1, 'the end of the drag', 3000).catch(() => {});
    const pid = watcher.pid;
    const exit = await watcher.close();
    assert.deepEqual(events, [['start', undefined], ['end', { reason: 'line' }]]);
    assert.deepEqual(exit, { code: 0, signal: null });
    assert.throws(() => process.kill(pid, 0), { code: 'ESRCH' });
    demo.kill();
  });
});
