'use strict';
// Stand-ins for the tools: small shell scripts in a folder of their own, one per case.
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const made = [];

// A folder holding the given tools, each a /bin/sh script body; returns the folder.
function toolsDirWith(scripts) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'desktop-probes-stand-in-'));
  made.push(dir);
  for (const [name, body] of Object.entries(scripts)) {
    fs.writeFileSync(path.join(dir, name), `#!/bin/sh\n${body}\n`, { mode: 0o755 });
  }
  return dir;
}

function removeStandIns() {
  for (const dir of made.splice(0)) fs.rmSync(dir, { recursive: true, force: true });
}

// Whether a process of that id still exists (a zombie counts until Node reaps it).
function alive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

async function waitUntil(condition, ms = 10000) {
  const end = Date.now() + ms;
  while (!condition()) {
    if (Date.now() > end) return false;
    await new Promise((resolve) => setTimeout(resolve, 10));
  }
  return true;
}

// Every event a watcher gives, in order, as [name, argument].
function recordEvents(watcher) {
  const events = [];
  for (const name of ['spawn', 'start', 'end', 'restart', 'error', 'close']) {
    watcher.on(name, (argument) => events.push([name, argument]));
  }
  return events;
}

module.exports = { toolsDirWith, removeStandIns, alive, waitUntil, recordEvents };
