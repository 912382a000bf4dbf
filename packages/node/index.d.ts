// Types of desktop-probes: the frontmost application and drags, through the bundled tools, and why
// they see nothing where they cannot.
import { EventEmitter } from 'node:events';

export interface ToolsOptions {
  /** Folder holding activeprobe and grabsentry; else DESKTOP_PROBES_TOOLS_DIR, else the platform package. */
  toolsDir?: string;
}

export interface ActiveApplicationOptions extends ToolsOptions {
  /** Ends the run; the promise rejects with an AbortError (code 'ABORT_ERR'). */
  signal?: AbortSignal;
  /** Milliseconds before the run is ended with ERR_DESKTOP_PROBES_TIMEOUT; 3000 by default, 0 for none. */
  timeout?: number;
}

export interface ActiveApplication {
  /** The frontmost application's bundle path (macOS) or executable (Linux); '' when there is none. */
  path: string;
  /** Whether it shows an ordinary window larger than 60 x 60 right now. */
  shown: boolean;
}

/** One run of activeprobe. */
export function activeApplication(options?: ActiveApplicationOptions): Promise<ActiveApplication>;

export interface WatchDragsOptions extends ToolsOptions {
  /** Aborting it does what close() does. */
  signal?: AbortSignal;
  /** First delay before a sentry that died is started again, in ms (100); doubles per quick death. */
  restartDelay?: number;
  /** Longest such delay, in ms (5000); a sentry that lived longer than this resets the backoff. */
  maxRestartDelay?: number;
  /** How long close() waits for the sentry to leave after closing its input before killing it, in ms (2000). */
  closeTimeout?: number;
}

export interface DragEnd {
  /** 'line': the sentry said so; 'exit': it died in mid-drag; 'close': the watcher was closed in mid-drag. */
  reason: 'line' | 'exit' | 'close';
}

export interface Restart {
  /** The dead sentry's exit status, or null when a signal ended it. */
  code: number | null;
  signal: NodeJS.Signals | null;
  /** Milliseconds until the next start. */
  delay: number;
  /** Quick deaths in a row, this one included. */
  attempt: number;
}

export interface SentryExit {
  code: number | null;
  signal: NodeJS.Signals | null;
}

export interface DragWatcherEvents {
  spawn: [pid: number];
  start: [];
  end: [end: DragEnd];
  restart: [restart: Restart];
  error: [error: ToolError];
  /** Once, after the last sentry has gone; null when none was running. */
  close: [exit: SentryExit | null];
}

export class DragWatcher extends EventEmitter {
  constructor(options?: WatchDragsOptions);
  /** Whether a drag was reported and has not ended. */
  readonly dragging: boolean;
  /** The running sentry's process id; undefined between runs. */
  readonly pid: number | undefined;
  /** Ends the sentry by closing its input; resolves once it has exited. */
  close(): Promise<SentryExit | null>;
  on<K extends keyof DragWatcherEvents>(event: K, listener: (...args: DragWatcherEvents[K]) => void): this;
  once<K extends keyof DragWatcherEvents>(event: K, listener: (...args: DragWatcherEvents[K]) => void): this;
  off<K extends keyof DragWatcherEvents>(event: K, listener: (...args: DragWatcherEvents[K]) => void): this;
  addListener<K extends keyof DragWatcherEvents>(event: K, listener: (...args: DragWatcherEvents[K]) => void): this;
  removeListener<K extends keyof DragWatcherEvents>(event: K, listener: (...args: DragWatcherEvents[K]) => void): this;
  emit<K extends keyof DragWatcherEvents>(event: K, ...args: DragWatcherEvents[K]): boolean;
}

/** Starts a grabsentry and reports its drags; errors nobody listens for become process warnings. */
export function watchDrags(options?: WatchDragsOptions): DragWatcher;

/** What a tool sees: every application or drag, those of X11 (Xwayland) applications only, or none. */
export type Sight = 'all' | 'x11' | 'none';

/** Why a tool sees less than everything; each is explained, with its advice, in the README. */
export type Reason =
  | 'gnome-extension-not-installed'
  | 'gnome-extension-disabled'
  | 'gnome-extension-out-of-date'
  | 'gnome-extension-error'
  | 'gnome-extension-needs-login'
  | 'gnome-user-extensions-disabled'
  | 'gnome-extension-not-answering'
  | 'kwin-module-not-installed'
  | 'kwin-module-disabled'
  | 'kwin-module-not-loaded'
  | 'kwin-module-other-version'
  | 'kwin-module-not-answering'
  | 'native-drags-unseen'
  | 'compositor-through-xwayland'
  | 'xwayland-unreachable'
  | 'no-display'
  | 'x11-display-unreachable'
  | 'session-bus-unreachable';

/** Every reason the status can give, in the order the README lists them. */
export const reasons: readonly Reason[];

export interface DesktopStatus {
  platform: 'linux' | 'macos' | 'windows';
  session: 'x11' | 'wayland' | 'none' | 'macos' | 'windows';
  /** The desktop the tools talk to, as they choose it; 'x11' under a compositor they do not speak. */
  desktop: 'gnome' | 'kwin' | 'sway' | 'x11' | 'none' | 'macos' | 'windows';
  /** What activeApplication() sees. */
  probe: Sight;
  /** What watchDrags() sees. */
  sentry: Sight;
  /** Empty when both see everything. */
  reasons: Reason[];
  /** The running GNOME Shell's version, when it said. */
  gnomeShell?: string;
  /** With 'gnome-extension-out-of-date': the GNOME Shell versions the installed extension declares. */
  extensionShellVersions?: string[];
  /** With 'gnome-extension-error': the shell's error. */
  extensionError?: string;
}

/** One run of sightcheck: what the tools see on this desktop right now, and why not. */
export function desktopStatus(options?: ActiveApplicationOptions): Promise<DesktopStatus>;

export type InstallRefusal =
  | 'unsupported-gnome-shell'
  | 'no-gnome-shell'
  | 'no-shipped-extension'
  | 'not-our-folder'
  | 'no-home'
  | 'write-failed'
  | 'nothing-to-install';

export type CompanionInstall =
  | {
      installed: true;
      /** The extension's folder under ~/.local/share/gnome-shell/extensions/. */
      path: string;
      entry: 'legacy' | 'module';
      /** Whether it is enabled (through the running shell or the user's settings). */
      enabled: boolean;
      /** GNOME Shell loads it only at the next login: tell the user to log out and in. */
      loginNeeded: boolean;
      gnomeShell?: string;
      /** A sentence for the user. */
      message: string;
    }
  | { installed: false; refused: InstallRefusal; message: string; gnomeShell?: string; path?: string };

/** sightcheck install-companion: the GNOME Shell extension this machine's Shell needs, into the user's
 *  extensions folder, enabled. Resolves with the outcome, refusals included (20 s timeout by default). */
export function installCompanion(options?: ActiveApplicationOptions): Promise<CompanionInstall>;

/** Absolute paths of the tools, for hosts that start them themselves. Throws a ToolError when there are none. */
export function toolPaths(options?: ToolsOptions): { activeprobe: string; grabsentry: string; sightcheck: string };

export const codes: {
  readonly UNSUPPORTED_PLATFORM: 'ERR_DESKTOP_PROBES_UNSUPPORTED_PLATFORM';
  readonly TOOL_MISSING: 'ERR_DESKTOP_PROBES_TOOL_MISSING';
  readonly TOOL_NOT_EXECUTABLE: 'ERR_DESKTOP_PROBES_TOOL_NOT_EXECUTABLE';
  readonly SPAWN_FAILED: 'ERR_DESKTOP_PROBES_SPAWN_FAILED';
  readonly EXIT: 'ERR_DESKTOP_PROBES_EXIT';
  readonly NO_LINE: 'ERR_DESKTOP_PROBES_NO_LINE';
  readonly BAD_LINE: 'ERR_DESKTOP_PROBES_BAD_LINE';
  readonly OUT_OF_ORDER: 'ERR_DESKTOP_PROBES_OUT_OF_ORDER';
  readonly TIMEOUT: 'ERR_DESKTOP_PROBES_TIMEOUT';
};

export type ToolErrorCode = (typeof codes)[keyof typeof codes];

export class ToolError extends Error {
  readonly code: ToolErrorCode;
  /** The tool's path, when one was found. */
  readonly path?: string;
  /** The offending output, for BAD_LINE and OUT_OF_ORDER. */
  readonly line?: string;
  /** For EXIT. */
  readonly exitCode?: number | null;
  readonly signal?: NodeJS.Signals | null;
}
