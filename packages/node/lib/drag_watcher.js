'use strict';
// A grabsentry kept running for the host: its lines as 'start' and 'end' events, restarted with
// backoff when it dies, and ended by closing its input.
const { EventEmitter } = require('node:events');
const { spawn } = require('node:child_process');
const { ToolError, codes, spawnError, quoted } = require('./errors');
const { toolPaths } = require('./tool_paths');
const { readDragLine } = require('./lines');

const defaults = { restartDelay: 100, maxRestartDelay: 5000, closeTimeout: 2000 };
// The longest line the sentry writes is 14 bytes; anything longer without a line feed is noise.
const lineLimit = 64;

class DragWatcher extends EventEmitter {
  #options;
  #file;
  #child = null;
  #dragging = false;
  #closing = null;        // close()'s promise, once asked
  #closed = false;
  #restartTimer = null;
  #attempt = 0;           // quick deaths in a row, for the backoff
  #spawnedAt = 0;
  #pending = '';          // an unfinished line
  #skipping = false;      // inside an over-long line, until its line feed
  #onAbort = () => { this.close(); };

  constructor(options = {}) {
    super();
    this.#options = { ...defaults, ...options };
    const { signal } = this.#options;
    process.nextTick(() => {
      if (this.#closing) return;
      if (signal && signal.aborted) {
        this.close();
        return;
      }
      try {
        this.#file = toolPaths(this.#options).grabsentry;
      } catch (error) {
        this.#fail(error);
        return;
      }
      if (signal) signal.addEventListener('abort', this.#onAbort, { once: true });
      this.#start();
    });
  }

  // Whether a drag was reported and has not ended.
  get dragging() { return this.#dragging; }

  // The running sentry's process id; undefined between runs.
  get pid() { return this.#child ? this.#child.pid : undefined; }

  // Ends the sentry by closing its input; resolves with its exit once it is gone (a sentry that
  // outstays closeTimeout is killed). Ends a reported drag first. Safe to call more than once.
  close() {
    if (this.#closing) return this.#closing;
    this.#closing = new Promise((resolve) => {
      clearTimeout(this.#restartTimer);
      const { signal } = this.#options;
      if (signal) signal.removeEventListener('abort', this.#onAbort);
      const child = this.#child;
      if (!child) {
        process.nextTick(() => resolve(this.#finish(null)));
        return;
      }
      const killer = setTimeout(() => child.kill('SIGKILL'), this.#options.closeTimeout);
      child.once('close', (code, signalName) => {
        clearTimeout(killer);
        resolve(this.#finish({ code, signal: signalName }));
      });
      child.stdin.end();
    });
    return this.#closing;
  }

  #start() {
    const child = spawn(this.#file, [], { stdio: ['pipe', 'pipe', 'ignore'], windowsHide: true });
    this.#child = child;
    this.#spawnedAt = Date.now();
    this.#pending = '';
    this.#skipping = false;
    // A sentry that died leaves a broken pipe behind; its exit says what happened.
    child.stdin.on('error', () => {});
    child.stdout.setEncoding('utf8');
    child.stdout.on('data', (text) => this.#read(text));
    child.on('spawn', () => this.emit('spawn', child.pid));
    child.on('error', (error) => {
      if (child.pid !== undefined) return;  // a failed kill or pipe: the exit follows
      this.#child = null;
      this.#fail(spawnError('grabsentry', this.#file, error));
    });
    child.on('close', (code, signalName) => {
      if (this.#child !== child) return;
      this.#child = null;
      if (this.#closing) return;  // close() takes it from here
      this.#died(code, signalName);
    });
  }

  #read(text) {
    let rest = this.#pending + text;
    let newline;
    while ((newline = rest.indexOf('\n')) !== -1) {
      const line = rest.slice(0, newline);
      rest = rest.slice(newline + 1);
      if (this.#skipping) {
        this.#skipping = false;
        continue;
      }
      this.#line(line);
    }
    if (!this.#skipping && rest.length > lineLimit) {
      this.#error(codes.BAD_LINE, `grabsentry printed ${quoted(rest)}, longer than any of its lines`, rest);
      this.#skipping = true;
    }
    this.#pending = this.#skipping ? '' : rest;
  }

  #line(line) {
    const drag = readDragLine(line);
    if (drag === null) {
      this.#error(codes.BAD_LINE, `grabsentry printed ${quoted(line)}, not {"drag":true} or {"drag":false}`, line);
    } else if (drag === this.#dragging) {
      this.#error(codes.OUT_OF_ORDER,
        `grabsentry printed ${line} while ${drag ? 'a drag was already under way' : 'no drag was under way'}`, line);
    } else {
      this.#dragging = drag;
      if (drag) this.emit('start');
      else this.emit('end', { reason: 'line' });
    }
  }

  #error(code, message, line) {
    this.#report(new ToolError(code, message, { path: this.#file, line }));
  }

  // A host that does not listen for errors is warned instead: a stray line must never end it.
  #report(error) {
    if (this.listenerCount('error') > 0) this.emit('error', error);
    else process.emitWarning(error);
  }

  // The sentry ended while nobody asked it to: end a reported drag, then start it again later.
  #died(code, signalName) {
    this.#endDrag('exit');
    if (this.#pending) {
      this.#error(codes.BAD_LINE, `grabsentry ended inside a line: ${quoted(this.#pending)}`, this.#pending);
      this.#pending = '';
    }
    const { restartDelay, maxRestartDelay } = this.#options;
    if (Date.now() - this.#spawnedAt > maxRestartDelay) this.#attempt = 0;
    const delay = Math.min(restartDelay * 2 ** this.#attempt, maxRestartDelay);
    this.#attempt += 1;
    this.emit('restart', { code, signal: signalName, delay, attempt: this.#attempt });
    this.#restartTimer = setTimeout(() => {
      if (!this.#closing) this.#start();
    }, delay);
  }

  #endDrag(reason) {
    if (!this.#dragging) return;
    this.#dragging = false;
    this.emit('end', { reason });
  }

  // A sentry that cannot be started at all: say why and stop.
  #fail(error) {
    const { signal } = this.#options;
    if (signal) signal.removeEventListener('abort', this.#onAbort);
    this.#closing = Promise.resolve(this.#finish(null, error));
  }

  #finish(exit, error) {
    this.#endDrag('close');
    if (error) this.#report(error);
    if (!this.#closed) {
      this.#closed = true;
      this.emit('close', exit);
    }
    return exit;
  }
}

function watchDrags(options) {
  return new DragWatcher(options);
}

module.exports = { DragWatcher, watchDrags, defaults };
