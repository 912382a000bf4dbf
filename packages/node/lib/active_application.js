'use strict';
// One run of activeprobe: its report line as { path, shown }, or an error that says what failed.
const { toolPaths } = require('./tool_paths');
const { readReport } = require('./lines');
const { runOnce } = require('./run_once');
const { abortError } = require('./errors');

const defaultTimeout = 3000;

async function activeApplication(options = {}) {
  const { signal, timeout = defaultTimeout } = options;
  if (signal && signal.aborted) throw abortError(signal);
  return runOnce({
    tool: 'activeprobe', file: toolPaths(options).activeprobe, signal, timeout, read: readReport,
    lineName: 'report line', shape: '{"path":...,"shown":...}',
  });
}

module.exports = { activeApplication, defaultTimeout };
