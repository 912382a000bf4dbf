'use strict';
// Where the tools are looked for: the option, the host's variable, the platform package.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { toolPaths, codes } = require('desktop-probes');
const { platformBinDir, outsideAsar, toolPathsIn } = require('../lib/tool_paths');

test('the toolsDir option wins over the host variable', (t) => {
  t.after(() => { delete process.env.DESKTOP_PROBES_TOOLS_DIR; });
  process.env.DESKTOP_PROBES_TOOLS_DIR = '/opt/from-env';
  assert.deepEqual(toolPaths(), {
    activeprobe: '/opt/from-env/activeprobe', grabsentry: '/opt/from-env/grabsentry', sightcheck: '/opt/from-env/sightcheck',
  });
  assert.deepEqual(toolPaths({ toolsDir: 'relative' }), {
    activeprobe: path.resolve('relative', 'activeprobe'), grabsentry: path.resolve('relative', 'grabsentry'),
    sightcheck: path.resolve('relative', 'sightcheck'),
  });
});

test('platforms without tools, and a platform package not installed', () => {
  for (const [platform, arch] of [['win32', 'arm64'], ['linux', 'ia32'], ['freebsd', 'x64']]) {
    assert.throws(() => platformBinDir(platform, arch),
      (error) => error.code === codes.UNSUPPORTED_PLATFORM && error.platform === platform && error.arch === arch);
  }
  // In the source tree no platform package is installed.
  for (const [platform, name] of [['linux', 'desktop-probes-linux-arm64'], ['win32', 'desktop-probes-win32-x64']]) {
    const arch = platform === 'win32' ? 'x64' : 'arm64';
    assert.throws(() => platformBinDir(platform, arch), (error) => error.code === codes.TOOL_MISSING && error.package === name);
  }
});

test('Windows tools are .exe files in a Windows path; other systems\' have no suffix', () => {
  assert.deepEqual(toolPathsIn('C:\\App\\bin', 'win32'), {
    activeprobe: 'C:\\App\\bin\\activeprobe.exe', grabsentry: 'C:\\App\\bin\\grabsentry.exe',
    sightcheck: 'C:\\App\\bin\\sightcheck.exe',
  });
  for (const platform of ['linux', 'darwin']) {
    assert.deepEqual(toolPathsIn('/opt/bin', platform),
      { activeprobe: '/opt/bin/activeprobe', grabsentry: '/opt/bin/grabsentry', sightcheck: '/opt/bin/sightcheck' });
  }
});

test('a path inside an Electron archive points beside it', () => {
  const cases = [
    ['/opt/App/resources/app.asar/node_modules/x/bin', '/opt/App/resources/app.asar.unpacked/node_modules/x/bin'],
    ['C:\\App\\resources\\app.asar\\node_modules\\x\\bin', 'C:\\App\\resources\\app.asar.unpacked\\node_modules\\x\\bin'],
    ['/opt/App/resources/app.asar.unpacked/x/bin', '/opt/App/resources/app.asar.unpacked/x/bin'],
    ['/home/me/app.asarx/bin', '/home/me/app.asarx/bin'],
  ];
  for (const [given, expected] of cases) assert.equal(outsideAsar(given), expected);
});
