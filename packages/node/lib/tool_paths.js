'use strict';
// Where the tools are (the two and sightcheck): a folder the host names, else the platform package that npm installed.
const path = require('node:path');
const { ToolError, codes } = require('./errors');

const toolsDirVariable = 'DESKTOP_PROBES_TOOLS_DIR';

// The package holding this machine's tools, by Node's platform and architecture. macOS has one
// package: its tools are universal.
const platformPackages = {
  'linux-x64': 'desktop-probes-linux-x64',
  'linux-arm64': 'desktop-probes-linux-arm64',
  'darwin-x64': 'desktop-probes-darwin-universal',
  'darwin-arm64': 'desktop-probes-darwin-universal',
  'win32-x64': 'desktop-probes-win32-x64',
};

let installedDir;  // the platform package's bin folder, once found

// An Electron app cannot execute files inside its archive; its packager leaves them beside it.
function outsideAsar(file) {
  return file.replace(/([\\/])app\.asar([\\/])/, '$1app.asar.unpacked$2');
}

function platformBinDir(platform, arch) {
  const name = platformPackages[`${platform}-${arch}`];
  if (!name) {
    throw new ToolError(codes.UNSUPPORTED_PLATFORM,
      `desktop-probes has no tools for ${platform}-${arch} (it has them for ${Object.keys(platformPackages).join(', ')}); ` +
      `name a folder of your own with the toolsDir option or ${toolsDirVariable}`,
      { platform, arch });
  }
  let manifest;
  try {
    manifest = require.resolve(`${name}/package.json`);
  } catch (cause) {
    throw new ToolError(codes.TOOL_MISSING,
      `${name}, desktop-probes' optional dependency for ${platform}-${arch}, is not installed ` +
      '(was it left out with --omit=optional or another platform\'s lock file?)', { cause, package: name });
  }
  return outsideAsar(path.join(path.dirname(manifest), 'bin'));
}

function toolsDirOf(options) {
  const chosen = (options && options.toolsDir) || process.env[toolsDirVariable];
  if (chosen) return path.resolve(chosen);
  if (installedDir === undefined) installedDir = platformBinDir(process.platform, process.arch);
  return installedDir;
}

// The tools in a folder, named as the platform names programs.
function toolPathsIn(dir, platform) {
  const suffix = platform === 'win32' ? '.exe' : '';
  const pathOf = platform === 'win32' ? path.win32.join : path.join;
  return {
    activeprobe: pathOf(dir, `activeprobe${suffix}`),
    grabsentry: pathOf(dir, `grabsentry${suffix}`),
    sightcheck: pathOf(dir, `sightcheck${suffix}`),
  };
}

// Absolute paths of the tools; throws a ToolError when this platform has none.
function toolPaths(options) {
  return toolPathsIn(toolsDirOf(options), process.platform);
}

module.exports = { toolPaths, toolPathsIn, platformBinDir, outsideAsar, toolsDirVariable, platformPackages };
