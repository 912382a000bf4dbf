'use strict';
// activeApplication() against stand-in probes: each documented line, bad output, hangs, missing tools.
const { test, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { activeApplication, codes } = require('desktop-probes');
const { toolsDirWith, removeStandIns, alive, waitUntil } = require('./stand_ins');

after(removeStandIns);

// A probe that prints exactly these bytes (octal escapes for printf) and exits 0.
const printing = (bytes) => ({ activeprobe: `printf '${bytes}'` });

test('each documented report line', async (t) => {
  const cases = [
    ['path first', String.raw`{"path":"\\/usr\\/bin\\/xterm","shown":true}\n`, { path: '/usr/bin/xterm', shown: true }],
    ['shown first', String.raw`{"shown":true,"path":"\\/usr\\/bin\\/xterm"}\n`, { path: '/usr/bin/xterm', shown: true }],
    ['no application', String.raw`{"path":"","shown":false}\n`, { path: '', shown: false }],
    ['a bundle', String.raw`{"path":"\\/Applications\\/Example.app","shown":true}\n`,
      { path: '/Applications/Example.app', shown: true }],
    ['escaped quote, backslash, control characters', String.raw`{"path":"a\\"b\\\\c\\nd\\u0001","shown":false}\n`,
      { path: 'a"b\\c\nd\u0001', shown: false }],
    ['non-ASCII as itself', String.raw`{"path":"\\/opt\\/\303\251t\303\251","shown":true}\n`, { path: '/opt/été', shown: true }],
    ['unescaped solidus (any JSON string)', String.raw`{"path":"/usr/bin/x","shown":true}\n`, { path: '/usr/bin/x', shown: true }],
  ];
  for (const [name, bytes, expected] of cases) {
    await t.test(name, async () => {
      assert.deepEqual(await activeApplication({ toolsDir: toolsDirWith(printing(bytes)) }), expected);
    });
  }
});

test('output that is not one report line', async (t) => {
  const cases = [
    ['no line feed', String.raw`{"path":"","shown":false}`],
    ['two lines', String.raw`{"path":"","shown":false}\n{"path":"","shown":false}\n`],
    ['carriage return', String.raw`{"path":"","shown":false}\r\n`],
    ['blank between tokens', String.raw`{"path": "","shown":false}\n`],
    ['a third member', String.raw`{"path":"","shown":false,"pid":3}\n`],
    ['a member twice', String.raw`{"path":"","path":""}\n`],
    ['shown as a number', String.raw`{"path":"","shown":1}\n`],
    ['path missing', String.raw`{"shown":false}\n`],
    ['raw control character in the string', String.raw`{"path":"a\tb","shown":false}\n`],
    ['invalid UTF-8', String.raw`{"path":"\377","shown":false}\n`],
    ['byte-order mark', String.raw`\357\273\277{"path":"","shown":false}\n`],
    ['the sentry\'s line', String.raw`{"drag":true}\n`],
  ];
  for (const [name, bytes] of cases) {
    await t.test(name, async () => {
      await assert.rejects(activeApplication({ toolsDir: toolsDirWith(printing(bytes)) }),
        (error) => error.code === codes.BAD_LINE && typeof error.line === 'string');
    });
  }
});

test('a run that ends badly', async (t) => {
  const cases = [
    ['exit without a line', 'exit 0', { code: codes.NO_LINE }],
    ['a non-zero exit, line or not', `printf '{"path":"","shown":false}\\n'; exit 3`, { code: codes.EXIT, exitCode: 3 }],
    ['killed by a signal', 'kill -SEGV $$', { code: codes.EXIT, exitCode: null, signal: 'SIGSEGV' }],
  ];
  for (const [name, script, expected] of cases) {
    await t.test(name, async () => {
      await assert.rejects(activeApplication({ toolsDir: toolsDirWith({ activeprobe: script }) }), (error) => {
        for (const [key, value] of Object.entries(expected)) assert.equal(error[key], value, key);
        return true;
      });
    });
  }
});

// A probe that never answers and says who it is.
function hanging() {
  const dir = toolsDirWith({ activeprobe: 'echo $$ >"$(dirname "$0")/pid"; exec sleep 30' });
  return { dir, pid: () => Number(fs.readFileSync(path.join(dir, 'pid'), 'utf8')) };
}

test('a hang: the timeout ends the run and the process', async () => {
  const probe = hanging();
  await assert.rejects(activeApplication({ toolsDir: probe.dir, timeout: 300 }),
    (error) => error.code === codes.TIMEOUT && error.timeout === 300);
  assert.ok(await waitUntil(() => !alive(probe.pid())), 'the hung probe was killed');
});

test('a hang: an AbortSignal ends the run and the process', async () => {
  const probe = hanging();
  const controller = new AbortController();
  const run = activeApplication({ toolsDir: probe.dir, signal: controller.signal, timeout: 0 });
  await waitUntil(() => fs.existsSync(path.join(probe.dir, 'pid')) && fs.statSync(path.join(probe.dir, 'pid')).size > 0);
  controller.abort(new Error('host gave up'));
  await assert.rejects(run, (error) => error.name === 'AbortError' && error.code === 'ABORT_ERR' &&
    error.cause.message === 'host gave up');
  assert.ok(await waitUntil(() => !alive(probe.pid())), 'the aborted probe was killed');
});

test('an AbortSignal already aborted starts nothing', async () => {
  const dir = toolsDirWith({ activeprobe: 'touch "$(dirname "$0")/ran"' });
  await assert.rejects(activeApplication({ toolsDir: dir, signal: AbortSignal.abort() }), { name: 'AbortError' });
  await new Promise((resolve) => setTimeout(resolve, 200));
  assert.equal(fs.existsSync(path.join(dir, 'ran')), false);
});

test('a missing or non-executable probe', async () => {
  const missing = toolsDirWith({});
  await assert.rejects(activeApplication({ toolsDir: missing }),
    (error) => error.code === codes.TOOL_MISSING && error.path === path.join(missing, 'activeprobe'));
  const plain = toolsDirWith({ activeprobe: 'exit 0' });
  fs.chmodSync(path.join(plain, 'activeprobe'), 0o644);
  await assert.rejects(activeApplication({ toolsDir: plain }), { code: codes.TOOL_NOT_EXECUTABLE });
});
