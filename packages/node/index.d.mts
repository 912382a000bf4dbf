// Types of the ES-module entry: the CommonJS entry's, and all of them as the default export.
import * as api from './index.js';

export * from './index.js';
export default api;
