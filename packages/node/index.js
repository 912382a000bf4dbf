'use strict';
// desktop-probes for Node: the frontmost application and drags, through the bundled tools,
// and why they see nothing where they cannot.
const { activeApplication } = require('./lib/active_application');
const { DragWatcher, watchDrags } = require('./lib/drag_watcher');
const { toolPaths } = require('./lib/tool_paths');
const { desktopStatus, installCompanion } = require('./lib/desktop_status');
const { reasons } = require('./lib/sight_lines');
const { ToolError, codes } = require('./lib/errors');

module.exports = {
  activeApplication, watchDrags, DragWatcher, desktopStatus, installCompanion, reasons, toolPaths, ToolError, codes,
};
