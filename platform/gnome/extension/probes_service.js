// The read-only D-Bus service: what the desktop-probes tools need from the shell, and no more.
// Shared by both entries; CMake puts the imports of each module system around it.

const kBusName = 'org.desktopprobes.Shell';
const kObjectPath = '/org/desktopprobes/Shell';
const kInterfaceName = 'org.desktopprobes.Shell1';
const kInterfaceXml = `<node>
  <interface name="${kInterfaceName}">
    <method name="Version"><arg type="u" direction="out" name="version"/></method>
    <method name="FocusedWindows">
      <arg type="i" direction="out" name="pid"/>
      <arg type="a(uibbdii)" direction="out" name="windows"/>
    </method>
    <method name="Watch">
      <arg type="b" direction="out" name="primaryDown"/>
      <arg type="t" direction="out" name="dragCount"/>
    </method>
    <method name="Unwatch"/>
    <signal name="PointerChanged">
      <arg type="b" name="primaryDown"/>
      <arg type="t" name="dragCount"/>
    </signal>
  </interface>
</node>`;

// A press on a client window reaches no shell handler, so the button is sampled; 10 ms keeps the
// press ahead of the drag it starts, and sampling stops after a second without input. Nothing of
// this runs while no one watches.
const kSampleIntervalMs = 10;
const kIdleAfterMs = 1000;

function isPrimaryDown() {
    const [, , mask] = global.get_pointer();
    return (mask & Clutter.ModifierType.BUTTON1_MASK) !== 0;
}

// While the shell fades a window in (as it maps, about 150 ms), its actor reads the fade's current
// step, 0 at first; the window shows at the opacity the fade ends on.
function settledOpacity(actor) {
    const fade = actor.get_transition('opacity');
    return fade ? fade.get_interval().peek_final_value() : actor.opacity;
}

// The window actor keeps 255 while an X11 opacity hint lands on its surface actor, its first child.
function windowOpacity(metaWindow) {
    const actor = metaWindow.get_compositor_private();
    if (!actor)
        return 1;
    let opacity = settledOpacity(actor);
    const surface = actor.get_first_child();
    if (surface)
        opacity = Math.min(opacity, surface.opacity);
    return opacity / 255;
}

function isOnActiveWorkspace(metaWindow) {
    if (metaWindow.is_on_all_workspaces())
        return true;
    const active = global.workspace_manager.get_active_workspace();
    return metaWindow.located_on_workspace(active);
}

function describeWindow(metaWindow) {
    const frame = metaWindow.get_frame_rect();
    return [
        metaWindow.get_window_type(),
        metaWindow.get_layer(),
        metaWindow.minimized,
        isOnActiveWorkspace(metaWindow),
        windowOpacity(metaWindow),
        frame.width,
        frame.height,
    ];
}

// In the overview the shell takes the keys, so no application is frontmost.
function focusedPid() {
    if (Main.overview.visible)
        return -1;
    const focused = global.display.focus_window;
    const pid = focused ? focused.get_pid() : -1;
    return pid > 0 ? pid : -1;
}

var ProbesService = class ProbesService {
    enable() {
        this._dragCount = 0;
        this._primaryDown = false;
        // Unique name of each watcher -> its name watch.
        this._watchers = new Map();
        this._sampleSourceId = 0;
        this._activeWatchId = 0;
        this._idleWatchId = 0;
        this._idleMonitor = null;
        this._ownerChangedId = 0;

        this._dbus = Gio.DBusExportedObject.wrapJSObject(kInterfaceXml, this);
        this._dbus.export(Gio.DBus.session, kObjectPath);
        this._nameId = Gio.bus_own_name_on_connection(Gio.DBus.session, kBusName,
            Gio.BusNameOwnerFlags.NONE, null, null);
    }

    disable() {
        Gio.bus_unown_name(this._nameId);
        this._dbus.unexport();
        this._dbus = null;
        for (const nameWatchId of this._watchers.values())
            Gio.bus_unwatch_name(nameWatchId);
        this._watchers.clear();
        this._stopWatching();
    }

    // D-Bus methods. GDBus has checked the argument types against the interface already.

    Version() {
        return 3;
    }

    // The focused process and its windows in one answer, so the probe needs a single round trip;
    // no other process's windows are ever described.
    FocusedWindows() {
        const pid = focusedPid();
        if (pid <= 0)
            return [-1, []];
        const windows = global.display.list_all_windows()
            .filter(metaWindow => metaWindow.get_pid() === pid)
            .map(describeWindow);
        return [pid, windows];
    }

    // The caller gets PointerChanged until it unwatches or its name leaves the bus; the reply is
    // the state its signals continue from.
    WatchAsync(_params, invocation) {
        const sender = invocation.get_sender();
        if (!this._watchers.has(sender)) {
            const nameWatchId = Gio.bus_watch_name_on_connection(invocation.get_connection(),
                sender, Gio.BusNameWatcherFlags.NONE, null, () => this._unwatch(sender));
            this._watchers.set(sender, nameWatchId);
            if (this._watchers.size === 1)
                this._startWatching();
        }
        invocation.return_value(new GLib.Variant('(bt)', [this._primaryDown, this._dragCount]));
    }

    UnwatchAsync(_params, invocation) {
        this._unwatch(invocation.get_sender());
        invocation.return_value(null);
    }

    _unwatch(sender) {
        const nameWatchId = this._watchers.get(sender);
        if (nameWatchId === undefined)
            return;
        Gio.bus_unwatch_name(nameWatchId);
        this._watchers.delete(sender);
        if (this._watchers.size === 0)
            this._stopWatching();
    }

    // The first watcher starts the drag count and the button's sampling; the last one's end
    // stops them, leaving no handler, timer or idle watch behind.

    _startWatching() {
        this._primaryDown = isPrimaryDown();
        const selection = global.display.get_selection();
        this._ownerChangedId = selection.connect('owner-changed',
            (_selection, type, owner) => this._onOwnerChanged(type, owner));
        this._idleMonitor = global.backend.get_core_idle_monitor();
        this._idleWatchId = this._idleMonitor.add_idle_watch(kIdleAfterMs, () => this._onIdle());
        if (this._idleMonitor.get_idletime() < kIdleAfterMs)
            this._startSampling();
        else
            this._watchForActivity();
    }

    _stopWatching() {
        if (this._ownerChangedId)
            global.display.get_selection().disconnect(this._ownerChangedId);
        this._ownerChangedId = 0;
        this._stopSampling();
        if (this._idleMonitor) {
            if (this._activeWatchId)
                this._idleMonitor.remove_watch(this._activeWatchId);
            this._idleMonitor.remove_watch(this._idleWatchId);
        }
        this._activeWatchId = 0;
        this._idleWatchId = 0;
        this._idleMonitor = null;
        this._primaryDown = false;
    }

    _startSampling() {
        if (this._sampleSourceId)
            return;
        this._sampleSourceId = GLib.timeout_add(GLib.PRIORITY_DEFAULT, kSampleIntervalMs, () => {
            this._sample();
            return GLib.SOURCE_CONTINUE;
        });
        GLib.Source.set_name_by_id(this._sampleSourceId, '[desktop-probes] pointer sampling');
    }

    _stopSampling() {
        if (this._sampleSourceId)
            GLib.source_remove(this._sampleSourceId);
        this._sampleSourceId = 0;
    }

    // A user-active watch fires once and then is gone.
    _watchForActivity() {
        this._activeWatchId = this._idleMonitor.add_user_active_watch(() => {
            this._activeWatchId = 0;
            this._startSampling();
        });
    }

    _onIdle() {
        this._stopSampling();
        this._sample();
        if (!this._activeWatchId)
            this._watchForActivity();
    }

    _sample() {
        this._setPointer(isPrimaryDown(), this._dragCount);
    }

    _onOwnerChanged(type, owner) {
        // Only a drag taking the selection counts; its release at the drop is no write.
        if (type !== Meta.SelectionType.SELECTION_DND || !owner)
            return;
        // The press that started this drag is announced before the count moves.
        this._sample();
        this._setPointer(this._primaryDown, this._dragCount + 1);
    }

    // To the watchers alone: no one else learns of presses and drags.
    _setPointer(primaryDown, dragCount) {
        if (primaryDown === this._primaryDown && dragCount === this._dragCount)
            return;
        this._primaryDown = primaryDown;
        this._dragCount = dragCount;
        for (const watcher of this._watchers.keys()) {
            Gio.DBus.session.emit_signal(watcher, kObjectPath, kInterfaceName, 'PointerChanged',
                new GLib.Variant('(bt)', [primaryDown, dragCount]));
        }
    }
};
