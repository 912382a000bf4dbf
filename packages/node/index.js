'use strict';
// desktop-probes for Node: the frontmost application and drags, through the two bundled tools.
const { activeApplication } = require('./lib/active_application');
const { DragWatcher, watchDrags } = require('./lib/drag_watcher');
const { toolPaths } = require('./lib/tool_paths');
const { ToolError, codes } = require('./lib/errors');

module.exports = { activeApplication, watchDrags, DragWatcher, toolPaths, ToolError, codes };
