// Types of the ES-module entry: the CommonJS entry's.
export * from './index.js';
