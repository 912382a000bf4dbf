'use strict';
// One run of activeprobe: its report line as { path, shown }, or an error that says what failed.
const { spawn } = require('node:child_process');
const { ToolError, codes, abortError, spawnError, quoted } = require('./errors');
const { toolPaths } = require('./tool_paths');
const { readReport } = require('./lines');

const defaultTimeout = 3000;
// A report line is a path and a boolean; far more than that is not one.
const outputLimit = 1 << 20;

function activeApplication(options = {}) {
  return new Promise((resolve, reject) => {
    const { signal, timeout = defaultTimeout } = options;
    if (signal && signal.aborted) return reject(abortError(signal));
    let file;
    try {
      file = toolPaths(options).activeprobe;
    } catch (error) {
      return reject(error);
    }

    // windowsHide: a console program started from a GUI host would open a console window.
    const child = spawn(file, [], { stdio: ['ignore', 'pipe', 'ignore'], windowsHide: true });
    const chunks = [];
    let size = 0;
    let settled = false;
    let timer;
    const onAbort = () => finish(abortError(signal));
    function finish(error, report) {
      if (settled) return;
      settled = true;
      clearTimeout(timer);
      if (signal) signal.removeEventListener('abort', onAbort);
      if (error) {
        // A probe holds nothing worth a gentle end.
        if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
        reject(error);
      } else {
        resolve(report);
      }
    }
    if (timeout > 0 && timeout !== Infinity) {
      timer = setTimeout(() => finish(new ToolError(codes.TIMEOUT,
        `activeprobe gave no answer within ${timeout} ms`, { path: file, timeout })), timeout);
    }
    if (signal) signal.addEventListener('abort', onAbort, { once: true });

    child.on('error', (error) => finish(spawnError('activeprobe', file, error)));
    child.stdout.on('data', (chunk) => {
      size += chunk.length;
      if (size > outputLimit) {
        finish(new ToolError(codes.BAD_LINE, `activeprobe wrote more than ${outputLimit} bytes`, { path: file }));
      } else {
        chunks.push(chunk);
      }
    });
    child.on('close', (exitCode, exitSignal) => {
      if (exitCode !== 0) {
        const how = exitSignal ? `was ended by ${exitSignal}` : `exited with status ${exitCode}`;
        return finish(new ToolError(codes.EXIT, `activeprobe ${how}`,
          { path: file, exitCode, signal: exitSignal }));
      }
      const output = Buffer.concat(chunks);
      if (output.length === 0) {
        return finish(new ToolError(codes.NO_LINE, 'activeprobe exited without a report line', { path: file }));
      }
      const report = readReport(output);
      if (!report) {
        const line = output.toString('utf8');
        return finish(new ToolError(codes.BAD_LINE,
          `activeprobe printed ${quoted(line)}, not one {"path":...,"shown":...} line`, { path: file, line }));
      }
      finish(null, report);
    });
  });
}

module.exports = { activeApplication, defaultTimeout };
