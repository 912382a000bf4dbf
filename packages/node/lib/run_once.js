'use strict';
// One run of a tool that prints one line and exits: its output read by `read`, or an error that
// says what failed. activeprobe and sightcheck both run this way.
const { spawn } = require('node:child_process');
const { ToolError, codes, abortError, spawnError, quoted } = require('./errors');

// A line of any of them is far shorter than this.
const outputLimit = 1 << 20;

// tool: its name in messages; file, args: what to start; read(bytes): the value, or null for
// output that is not the documented line; lineName ('report line'), shape ('{"path":...}'): how
// the messages call it.
function runOnce({ tool, file, args = [], signal, timeout, read, lineName, shape }) {
  return new Promise((resolve, reject) => {
    if (signal && signal.aborted) return reject(abortError(signal));
    // windowsHide: a console program started from a GUI host would open a console window.
    const child = spawn(file, args, { stdio: ['ignore', 'pipe', 'ignore'], windowsHide: true });
    const chunks = [];
    let size = 0;
    let settled = false;
    let timer;
    const onAbort = () => finish(abortError(signal));
    function finish(error, value) {
      if (settled) return;
      settled = true;
      clearTimeout(timer);
      if (signal) signal.removeEventListener('abort', onAbort);
      if (error) {
        // A one-shot run holds nothing worth a gentle end.
        if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
        reject(error);
      } else {
        resolve(value);
      }
    }
    if (timeout > 0 && timeout !== Infinity) {
      timer = setTimeout(() => finish(new ToolError(codes.TIMEOUT,
        `${tool} gave no answer within ${timeout} ms`, { path: file, timeout })), timeout);
    }
    if (signal) signal.addEventListener('abort', onAbort, { once: true });

    child.on('error', (error) => finish(spawnError(tool, file, error)));
    child.stdout.on('data', (chunk) => {
      size += chunk.length;
      if (size > outputLimit) {
        finish(new ToolError(codes.BAD_LINE, `${tool} wrote more than ${outputLimit} bytes`, { path: file }));
      } else {
        chunks.push(chunk);
      }
    });
    child.on('close', (exitCode, exitSignal) => {
      if (exitCode !== 0) {
        const how = exitSignal ? `was ended by ${exitSignal}` : `exited with status ${exitCode}`;
        return finish(new ToolError(codes.EXIT, `${tool} ${how}`,
          { path: file, exitCode, signal: exitSignal }));
      }
      const output = Buffer.concat(chunks);
      if (output.length === 0) {
        return finish(new ToolError(codes.NO_LINE, `${tool} exited without a ${lineName}`, { path: file }));
      }
      const value = read(output);
      if (!value) {
        const line = output.toString('utf8');
        return finish(new ToolError(codes.BAD_LINE,
          `${tool} printed ${quoted(line)}, not one ${shape} line`, { path: file, line }));
      }
      finish(null, value);
    });
  });
}

module.exports = { runOnce, outputLimit };
