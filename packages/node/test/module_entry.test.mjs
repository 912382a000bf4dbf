// The ES-module entry gives the CommonJS entry's very objects.
import test from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import api, {
  activeApplication, watchDrags, DragWatcher, desktopStatus, installCompanion, reasons, toolPaths, ToolError, codes,
} from 'desktop-probes';

const require = createRequire(import.meta.url);

test('import and require give the same API', () => {
  const cjs = require('desktop-probes');
  assert.equal(api, cjs);
  assert.deepEqual(Object.keys(cjs).sort(),
    ['DragWatcher', 'ToolError', 'activeApplication', 'codes', 'desktopStatus', 'installCompanion', 'reasons', 'toolPaths',
      'watchDrags']);
  const named = { activeApplication, watchDrags, DragWatcher, desktopStatus, installCompanion, reasons, toolPaths, ToolError, codes };
  for (const [name, value] of Object.entries(named)) {
    assert.equal(value, cjs[name], name);
  }
});
