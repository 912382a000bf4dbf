'use strict';
// sightcheck's two commands: what the tools see on this desktop and why not, and putting the GNOME
// Shell extension in place.
const { toolPaths } = require('./tool_paths');
const { abortError } = require('./errors');
const { readStatus, readInstall } = require('./sight_lines');
const { runOnce } = require('./run_once');

// sightcheck answers within a second; the install may wait for the shell and gsettings.
const defaultTimeout = 3000;
const defaultInstallTimeout = 20000;

async function desktopStatus(options = {}) {
  const { signal, timeout = defaultTimeout } = options;
  if (signal && signal.aborted) throw abortError(signal);
  return runOnce({
    tool: 'sightcheck', file: toolPaths(options).sightcheck, signal, timeout, read: readStatus,
    lineName: 'status line', shape: '{"platform":...,"reasons":[...]}',
  });
}

async function installCompanion(options = {}) {
  const { signal, timeout = defaultInstallTimeout } = options;
  if (signal && signal.aborted) throw abortError(signal);
  return runOnce({
    tool: 'sightcheck', file: toolPaths(options).sightcheck, args: ['install-companion'], signal,
    timeout, read: readInstall, lineName: 'install line', shape: '{"installed":...,"message":...}',
  });
}

module.exports = { desktopStatus, installCompanion };
