// The ES-module entry: the same objects as the CommonJS one.
import api from './index.js';

export const {
  activeApplication, watchDrags, DragWatcher, desktopStatus, installCompanion, reasons, toolPaths, ToolError, codes,
} = api;
export default api;
