'use strict';
// desktopStatus() and installCompanion() against stand-in sightchecks: each documented line read,
// anything else refused, the command passed, a hang ended.
const { test, after } = require('node:test');
const assert = require('node:assert/strict');
const { desktopStatus, installCompanion, reasons, codes } = require('desktop-probes');
const { toolsDirWith, removeStandIns } = require('./stand_ins');

after(removeStandIns);

// A sightcheck printing this line (and its line feed) for the given command only.
const answering = (line, command = '') => ({
  sightcheck: `[ "$*" = '${command}' ] || exit 3\ncat <<'LINE'\n${line}\nLINE`,
});

test('status lines as sightcheck prints them', async (t) => {
  const cases = [
    ['X11', '{"desktop":"x11","platform":"linux","probe":"all","reasons":[],"sentry":"all","session":"x11"}',
      { desktop: 'x11', platform: 'linux', probe: 'all', reasons: [], sentry: 'all', session: 'x11' }],
    ['GNOME, extension out of date',
      String.raw`{"desktop":"gnome","extensionShellVersions":["45","46"],"gnomeShell":"48.7","platform":"linux","probe":"x11","reasons":["gnome-extension-out-of-date"],"sentry":"none","session":"wayland"}`,
      { desktop: 'gnome', extensionShellVersions: ['45', '46'], gnomeShell: '48.7', platform: 'linux', probe: 'x11',
        reasons: ['gnome-extension-out-of-date'], sentry: 'none', session: 'wayland' }],
    ['an error with escapes',
      String.raw`{"desktop":"gnome","extensionError":"bad \"x\" in \/a","platform":"linux","probe":"none","reasons":["gnome-extension-error","xwayland-unreachable"],"sentry":"none","session":"wayland"}`,
      { desktop: 'gnome', extensionError: 'bad "x" in /a', platform: 'linux', probe: 'none',
        reasons: ['gnome-extension-error', 'xwayland-unreachable'], sentry: 'none', session: 'wayland' }],
    ['macOS', '{"desktop":"macos","platform":"macos","probe":"all","reasons":[],"sentry":"all","session":"macos"}',
      { desktop: 'macos', platform: 'macos', probe: 'all', reasons: [], sentry: 'all', session: 'macos' }],
  ];
  for (const [name, line, expected] of cases) {
    await t.test(name, async () => {
      assert.deepEqual(await desktopStatus({ toolsDir: toolsDirWith(answering(line)) }), expected);
    });
  }
});

test('status output that is not the documented line', async (t) => {
  const good = { desktop: 'x11', platform: 'linux', probe: 'all', reasons: [], sentry: 'all', session: 'x11' };
  const variant = (change) => JSON.stringify({ ...good, ...change });
  const cases = [
    ['an unknown reason', variant({ reasons: ['cosmic-rays'] })],
    ['a reason of another kind', variant({ reasons: [1] })],
    ['another sight', variant({ probe: 'some' })],
    ['a member missing', JSON.stringify({ ...good, probe: undefined })],
    ['another member', variant({ extra: true })],
    ['an optional member of another kind', variant({ gnomeShell: 48 })],
    ['a list', '[]'],
    ['two lines', `${JSON.stringify(good)}\n${JSON.stringify(good)}`],
  ];
  for (const [name, line] of cases) {
    await t.test(name, async () => {
      await assert.rejects(desktopStatus({ toolsDir: toolsDirWith(answering(line)) }),
        (error) => error.code === codes.BAD_LINE);
    });
  }
});

test('a sightcheck that hangs is ended at the timeout', async () => {
  await assert.rejects(desktopStatus({ toolsDir: toolsDirWith({ sightcheck: 'exec sleep 10' }), timeout: 200 }),
    (error) => error.code === codes.TIMEOUT);
});

test('installCompanion runs install-companion and reads its outcome', async (t) => {
  const installed = {
    enabled: true, entry: 'module', gnomeShell: '48.7', installed: true, loginNeeded: true,
    message: 'Installed.', path: '/home/u/.local/share/gnome-shell/extensions/desktop-probes@desktopprobes.org',
  };
  const refused = { gnomeShell: '42.9', installed: false, message: 'GNOME Shell 42.9 is not supported.',
    refused: 'unsupported-gnome-shell' };
  for (const [name, outcome] of [['installed', installed], ['refused', refused]]) {
    await t.test(name, async () => {
      const dir = toolsDirWith(answering(JSON.stringify(outcome), 'install-companion'));
      assert.deepEqual(await installCompanion({ toolsDir: dir }), outcome);
    });
  }
  await t.test('an outcome of another shape', async () => {
    const dir = toolsDirWith(answering(JSON.stringify({ ...installed, loginNeeded: 'yes' }), 'install-companion'));
    await assert.rejects(installCompanion({ toolsDir: dir }), (error) => error.code === codes.BAD_LINE);
  });
});

// The reasons in three places must stay one list: sightcheck's, this reader's, the declarations'.
test('the reader, the declarations and sightcheck know the same reasons', () => {
  const fs = require('node:fs');
  const path = require('node:path');
  const declared = fs.readFileSync(path.join(__dirname, '..', 'index.d.ts'), 'utf8')
    .match(/export type Reason =([^;]*);/)[1].match(/'[^']+'/g).map((r) => r.slice(1, -1));
  const program = [...fs.readFileSync(path.join(__dirname, '..', '..', '..', 'sightcheck', 'reasons.h'), 'utf8')
    .matchAll(/= "([^"]+)";/g)].map((m) => m[1]);
  assert.deepEqual(declared, [...reasons]);
  assert.deepEqual(program, [...reasons]);
});
