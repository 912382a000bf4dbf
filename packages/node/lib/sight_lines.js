'use strict';
// sightcheck's two lines, read strictly: the documented members with their documented values, and
// nothing else (sightcheck/README.md in the project).

const utf8 = new TextDecoder('utf-8', { fatal: true, ignoreBOM: true });

const reasons = Object.freeze([
  'gnome-extension-not-installed',
  'gnome-extension-disabled',
  'gnome-extension-out-of-date',
  'gnome-extension-error',
  'gnome-extension-needs-login',
  'gnome-user-extensions-disabled',
  'gnome-extension-not-answering',
  'kwin-module-not-installed',
  'kwin-module-disabled',
  'kwin-module-not-loaded',
  'kwin-module-other-version',
  'kwin-module-not-answering',
  'native-drags-unseen',
  'compositor-through-xwayland',
  'xwayland-unreachable',
  'no-display',
  'x11-display-unreachable',
  'session-bus-unreachable',
]);
const platforms = ['linux', 'macos', 'windows'];
const sessions = ['x11', 'wayland', 'none', 'macos', 'windows'];
const desktops = ['gnome', 'kwin', 'sway', 'x11', 'none', 'macos', 'windows'];
const sights = ['all', 'x11', 'none'];
const refusals = ['unsupported-gnome-shell', 'no-gnome-shell', 'no-shipped-extension', 'not-our-folder',
  'no-home', 'write-failed', 'nothing-to-install'];

// One JSON object on one line, its line feed last; null for anything else.
function objectLine(bytes) {
  if (bytes.length === 0 || bytes[bytes.length - 1] !== 0x0a) return null;
  let value;
  try {
    const text = utf8.decode(bytes.subarray(0, bytes.length - 1));
    if (text.includes('\n')) return null;
    value = JSON.parse(text);
  } catch {
    return null;
  }
  return value !== null && typeof value === 'object' && !Array.isArray(value) ? value : null;
}

const isString = (v) => typeof v === 'string';
const isStringList = (v) => Array.isArray(v) && v.every(isString);
const oneOf = (list) => (v) => list.includes(v);

// Every member as its check says, the required ones present, no other member.
function checked(object, required, optional) {
  for (const [key, check] of Object.entries(required)) {
    if (!(key in object) || !check(object[key])) return null;
  }
  for (const key of Object.keys(object)) {
    if (!(key in required) && !(key in optional && optional[key](object[key]))) return null;
  }
  return object;
}

function readStatus(bytes) {
  const line = objectLine(bytes);
  return line && checked(line, {
    platform: oneOf(platforms), session: oneOf(sessions), desktop: oneOf(desktops),
    probe: oneOf(sights), sentry: oneOf(sights),
    reasons: (v) => Array.isArray(v) && v.every(oneOf(reasons)),
  }, { gnomeShell: isString, extensionShellVersions: isStringList, extensionError: isString });
}

function readInstall(bytes) {
  const line = objectLine(bytes);
  if (!line) return null;
  if (line.installed === true) {
    return checked(line, {
      installed: () => true, message: isString, path: isString, entry: oneOf(['legacy', 'module']),
      enabled: (v) => typeof v === 'boolean', loginNeeded: (v) => typeof v === 'boolean',
    }, { gnomeShell: isString });
  }
  return checked(line, { installed: (v) => v === false, refused: oneOf(refusals), message: isString },
    { gnomeShell: isString, path: isString });
}

module.exports = { readStatus, readInstall, reasons, refusals };
