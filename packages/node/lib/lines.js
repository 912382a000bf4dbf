'use strict';
// The tools' output lines, read strictly: anything but the documented forms is refused.

// A JSON string as RFC 8259 has it: no raw control character, only the defined escapes.
const jsonString = String.raw`"(?:[^"\\\u0000-\u001f]|\\(?:["\\/bfnrt]|u[0-9a-fA-F]{4}))*"`;
// Exactly the two members, compact, in either order.
const reportLine = new RegExp(
  String.raw`^\{(?:"path":(${jsonString}),"shown":(true|false)|"shown":(true|false),"path":(${jsonString}))\}$`);

const utf8 = new TextDecoder('utf-8', { fatal: true, ignoreBOM: true });

// The probe's whole output as bytes: one report line and its line feed. Returns
// { path, shown }, or null when the output is anything else.
function readReport(bytes) {
  if (bytes.length === 0 || bytes[bytes.length - 1] !== 0x0a) return null;
  let text;
  try {
    text = utf8.decode(bytes.subarray(0, bytes.length - 1));
  } catch {
    return null;
  }
  const match = reportLine.exec(text);
  if (!match) return null;
  const [, pathFirst, shownSecond, shownFirst, pathSecond] = match;
  return {
    path: JSON.parse(pathFirst !== undefined ? pathFirst : pathSecond),
    shown: (shownSecond !== undefined ? shownSecond : shownFirst) === 'true',
  };
}

// One line of the sentry's, without its line feed: true for a start, false for an end, null
// for anything else.
function readDragLine(line) {
  if (line === '{"drag":true}') return true;
  if (line === '{"drag":false}') return false;
  return null;
}

module.exports = { readReport, readDragLine };
