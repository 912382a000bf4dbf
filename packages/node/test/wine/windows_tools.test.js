'use strict';
// The package over the Windows tools, run under Wine on a throwaway Xvfb with a prefix of its own:
// the probe's line with a Windows path, sightcheck's lines, the sentry's lines for an OLE drag
// that desktop_client plays with SendInput. WINDOWS_TOOLS_DIR names the folder of the .exe files,
// WINE64 Wine.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawn, execFileSync } = require('node:child_process');
const { once } = require('node:events');
const readline = require('node:readline');
const { activeApplication, watchDrags, desktopStatus, installCompanion } = require('desktop-probes');

const toolsDir = process.env.WINDOWS_TOOLS_DIR;
const wine64 = process.env.WINE64;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// A Wine program with its lines read one at a time.
function startUnderWine(exe, args, env) {
  const child = spawn(wine64, [path.join(toolsDir, exe), ...args], { env, stdio: ['pipe', 'pipe', 'ignore'] });
  const lines = readline.createInterface({ input: child.stdout })[Symbol.asyncIterator]();
  child.nextLine = async (ms = 30000) => {
    let timer;
    const late = new Promise((resolve) => { timer = setTimeout(resolve, ms, { value: `(none in ${ms} ms)` }); });
    try {
      return (await Promise.race([lines.next(), late])).value;
    } finally {
      clearTimeout(timer);
    }
  };
  return child;
}

async function ended(child) {
  if (child.exitCode === null && child.signalCode === null) await once(child, 'exit');
}

test('the Windows tools from Node under Wine', { skip: !(toolsDir && wine64) && 'WINDOWS_TOOLS_DIR and WINE64 not set' }, async (t) => {
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'desktop-probes-node-wine-'));
  const started = [];
  const wineserver = fs.existsSync(path.join(path.dirname(wine64), 'wineserver'))
    ? path.join(path.dirname(wine64), 'wineserver') : 'wineserver';
  let env;
  // Every Wine process of the prefix first (Wine's own hold the pipes of the programs that
  // started them), then the server and the display.
  t.after(async () => {
    if (env) {
      try {
        execFileSync(wineserver, ['-k'], { env, stdio: 'ignore', timeout: 30000 });
      } catch {
        // no server left
      }
    }
    for (const child of started.reverse()) child.kill();
    await Promise.all(started.map(ended));
    fs.rmSync(scratch, { recursive: true, force: true });
  });

  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'],
    { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
  started.push(xvfb);
  let number = '';
  for await (const chunk of xvfb.stdio[3]) {
    number += chunk;
    if (number.includes('\n')) break;
  }
  env = {
    ...process.env, DISPLAY: `:${number.trim()}`, WINEPREFIX: path.join(scratch, 'prefix'),
    WINEDEBUG: '-all', WINEDLLOVERRIDES: 'mscoree,mshtml=',
  };
  started.push(spawn(wineserver, ['-f', '-p'], { env, stdio: 'ignore' }));
  execFileSync(wine64, ['wineboot', '-i'], { env, stdio: 'ignore', timeout: 120000 });
  // Keeps Wine's desktop process up between the programs (desktop_client keep).
  const keeper = startUnderWine('desktop_client.exe', ['keep'], env);
  started.push(keeper);
  assert.equal(await keeper.nextLine(), 'ready');

  // The package starts these as its tools: Wine with the .exe, in the session's environment.
  const wrappers = path.join(scratch, 'bin');
  fs.mkdirSync(wrappers);
  for (const tool of ['activeprobe', 'grabsentry', 'sightcheck']) {
    const lines = ['#!/bin/sh'];
    for (const name of ['DISPLAY', 'WINEPREFIX', 'WINEDEBUG', 'WINEDLLOVERRIDES']) lines.push(`export ${name}='${env[name]}'`);
    lines.push(`exec '${wine64}' '${path.join(toolsDir, `${tool}.exe`)}' "$@"`);
    fs.writeFileSync(path.join(wrappers, tool), `${lines.join('\n')}\n`, { mode: 0o755 });
  }

  await t.test('activeApplication reads the Windows path of the application in front', async () => {
    const client = startUnderWine('desktop_client.exe', ['window', 'normal'], env);
    started.push(client);
    assert.equal(await client.nextLine(), 'ready');
    const report = await activeApplication({ toolsDir: wrappers, timeout: 20000 });
    client.stdin.end();
    await ended(client);
    const expected = `Z:${path.join(toolsDir, 'desktop_client.exe').replaceAll('/', '\\')}`;
    assert.deepEqual(report, { path: expected, shown: true });
  });

  await t.test('desktopStatus and installCompanion read sightcheck\'s Windows lines', async () => {
    assert.deepEqual(await desktopStatus({ toolsDir: wrappers, timeout: 20000 }), {
      desktop: 'windows', platform: 'windows', probe: 'all', reasons: [], sentry: 'all', session: 'windows',
    });
    const install = await installCompanion({ toolsDir: wrappers, timeout: 20000 });
    assert.equal(install.installed, false);
    assert.equal(install.refused, 'nothing-to-install');
  });

  await t.test('watchDrags reports an OLE drag as a start and an end, and closes cleanly', async () => {
    const client = startUnderWine('desktop_client.exe', ['drags'], env);
    started.push(client);
    assert.equal(await client.nextLine(), 'ready');
    const watcher = watchDrags({ toolsDir: wrappers });
    const events = [];
    watcher.on('start', () => events.push('start'));
    watcher.on('end', ({ reason }) => events.push(`end:${reason}`));
    watcher.on('error', (error) => events.push(`error:${error.code}`));
    await sleep(1500);  // the sentry's first ticks under Wine
    client.stdin.write('drag\n');
    assert.equal(await client.nextLine(), 'done 1');
    await sleep(300);
    const exit = await watcher.close();
    client.stdin.end();
    await ended(client);
    assert.deepEqual(events, ['start', 'end:line']);
    assert.deepEqual(exit, { code: 0, signal: null });
  });
});
