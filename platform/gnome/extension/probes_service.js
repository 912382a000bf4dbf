// The read-only D-Bus service: what the desktop-probes tools need from the shell, and no more.
// Shared by both entries; CMake puts the imports of each module system around it.

const kBusName = 'org.desktopprobes.Shell';
const kObjectPath = '/org/desktopprobes/Shell';
const kInterfaceXml = `<node>
  <interface name="org.desktopprobes.Shell1">
    <method name="Version"><arg type="u" direction="out" name="version"/></method>
    <method name="FocusedPid"><arg type="i" direction="out" name="pid"/></method>
    <method name="WindowsOf">
      <arg type="i" direction="in" name="pid"/>
      <arg type="a(uibbdii)" direction="out" name="windows"/>
    </method>
    <method name="Pointer">
      <arg type="b" direction="out" name="primaryDown"/>
      <arg type="t" direction="out" name="dragCount"/>
    </method>
    <signal name="PointerChanged">
      <arg type="b" name="primaryDown"/>
      <arg type="t" name="dragCount"/>
    </signal>
  </interface>
</node>`;

// A press on a client window reaches no shell handler, so the button is sampled; 10 ms keeps the
// press ahead of the drag it starts, and sampling stops after a second without input.
const kSampleIntervalMs = 10;
const kIdleAfterMs = 1000;

function isPrimaryDown() {
    const [, , mask] = global.get_pointer();
    return (mask & Clutter.ModifierType.BUTTON1_MASK) !== 0;
}

// The window actor keeps 255 while an X11 opacity hint lands on its surface actor, its first child.
function windowOpacity(metaWindow) {
    const actor = metaWindow.get_compositor_private();
    if (!actor)
        return 1;
    let opacity = actor.opacity;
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

var ProbesService = class ProbesService {
    enable() {
        this._primaryDown = isPrimaryDown();
        this._dragCount = 0;
        this._sampleSourceId = 0;
        this._activeWatchId = 0;

        const selection = global.display.get_selection();
        this._selection = selection;
        this._ownerChangedId = selection.connect('owner-changed',
            (_selection, type, owner) => this._onOwnerChanged(type, owner));

        this._idleMonitor = global.backend.get_core_idle_monitor();
        this._idleWatchId = this._idleMonitor.add_idle_watch(kIdleAfterMs,
            () => this._onIdle());
        if (this._idleMonitor.get_idletime() < kIdleAfterMs)
            this._startSampling();
        else
            this._watchForActivity();

        this._dbus = Gio.DBusExportedObject.wrapJSObject(kInterfaceXml, this);
        this._dbus.export(Gio.DBus.session, kObjectPath);
        this._nameId = Gio.bus_own_name_on_connection(Gio.DBus.session, kBusName,
            Gio.BusNameOwnerFlags.NONE, null, null);
    }

    disable() {
        Gio.bus_unown_name(this._nameId);
        this._dbus.unexport();
        this._dbus = null;

        this._selection.disconnect(this._ownerChangedId);
        this._selection = null;

        this._stopSampling();
        if (this._activeWatchId)
            this._idleMonitor.remove_watch(this._activeWatchId);
        this._activeWatchId = 0;
        this._idleMonitor.remove_watch(this._idleWatchId);
        this._idleMonitor = null;
    }

    // D-Bus methods. GDBus has checked the argument types against the interface already.

    Version() {
        return 1;
    }

    FocusedPid() {
        // In the overview the shell takes the keys, so no application is frontmost.
        if (Main.overview.visible)
            return -1;
        const focused = global.display.focus_window;
        const pid = focused ? focused.get_pid() : -1;
        return pid > 0 ? pid : -1;
    }

    WindowsOf(pid) {
        if (!Number.isInteger(pid) || pid <= 0)
            return [];
        return global.display.list_all_windows()
            .filter(metaWindow => metaWindow.get_pid() === pid)
            .map(describeWindow);
    }

    Pointer() {
        return [this._primaryDown, this._dragCount];
    }

    // Sampling the primary button while the user is active.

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

    _setPointer(primaryDown, dragCount) {
        if (primaryDown === this._primaryDown && dragCount === this._dragCount)
            return;
        this._primaryDown = primaryDown;
        this._dragCount = dragCount;
        this._dbus.emit_signal('PointerChanged',
            new GLib.Variant('(bt)', [primaryDown, dragCount]));
    }
};
