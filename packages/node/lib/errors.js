'use strict';
// The errors the package gives: each names its cause in `code`, so a host can tell them apart.

const codes = Object.freeze({
  UNSUPPORTED_PLATFORM: 'ERR_DESKTOP_PROBES_UNSUPPORTED_PLATFORM',
  TOOL_MISSING: 'ERR_DESKTOP_PROBES_TOOL_MISSING',
  TOOL_NOT_EXECUTABLE: 'ERR_DESKTOP_PROBES_TOOL_NOT_EXECUTABLE',
  SPAWN_FAILED: 'ERR_DESKTOP_PROBES_SPAWN_FAILED',
  EXIT: 'ERR_DESKTOP_PROBES_EXIT',
  NO_LINE: 'ERR_DESKTOP_PROBES_NO_LINE',
  BAD_LINE: 'ERR_DESKTOP_PROBES_BAD_LINE',
  OUT_OF_ORDER: 'ERR_DESKTOP_PROBES_OUT_OF_ORDER',
  TIMEOUT: 'ERR_DESKTOP_PROBES_TIMEOUT',
});

class ToolError extends Error {
  constructor(code, message, details) {
    super(message, details && details.cause ? { cause: details.cause } : undefined);
    this.name = 'ToolError';
    this.code = code;
    if (details) {
      for (const [key, value] of Object.entries(details)) {
        if (key !== 'cause') this[key] = value;
      }
    }
  }
}

// As Node's own APIs reject when their signal is aborted.
function abortError(signal) {
  const error = new Error('The operation was aborted', { cause: signal.reason });
  error.name = 'AbortError';
  error.code = 'ABORT_ERR';
  return error;
}

// What a failed spawn of a tool means for the host.
function spawnError(tool, file, error) {
  if (error.code === 'ENOENT') {
    return new ToolError(codes.TOOL_MISSING, `${tool} not found at ${file}`, { path: file, cause: error });
  }
  if (error.code === 'EACCES') {
    return new ToolError(codes.TOOL_NOT_EXECUTABLE, `${tool} at ${file} is not executable`,
      { path: file, cause: error });
  }
  return new ToolError(codes.SPAWN_FAILED, `${tool} at ${file} could not be started: ${error.message}`,
    { path: file, cause: error });
}

// A line quoted in a message, cut short.
function quoted(text) {
  return JSON.stringify(text.length > 120 ? `${text.slice(0, 120)}...` : text);
}

module.exports = { ToolError, codes, abortError, spawnError, quoted };
