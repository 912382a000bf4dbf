// Test only, never installed: a virtual pointer and a few shell actions that tests drive over
// D-Bus, since a headless shell has no user to press, move, focus or minimize.

const kTestBusName = 'org.desktopprobes.TestInput';
const kTestObjectPath = '/org/desktopprobes/TestInput';
const kTestInterfaceXml = `<node>
  <interface name="org.desktopprobes.TestInput">
    <method name="MoveTo"><arg type="d" direction="in"/><arg type="d" direction="in"/></method>
    <method name="Button">
      <arg type="u" direction="in" name="button"/><arg type="b" direction="in" name="pressed"/>
    </method>
    <method name="ShowOverview"><arg type="b" direction="in" name="shown"/></method>
    <method name="OverviewShown"><arg type="b" direction="out"/></method>
    <method name="FocusedWindowPid"><arg type="i" direction="out"/></method>
    <method name="Activate"><arg type="i" direction="in" name="pid"/><arg type="b" direction="out"/></method>
    <method name="Minimize"><arg type="i" direction="in" name="pid"/><arg type="b" direction="out"/></method>
    <method name="Unminimize"><arg type="i" direction="in" name="pid"/><arg type="b" direction="out"/></method>
    <method name="MakeAbove"><arg type="i" direction="in" name="pid"/><arg type="b" direction="out"/></method>
    <method name="MoveToWorkspace">
      <arg type="i" direction="in" name="pid"/><arg type="i" direction="in" name="index"/>
      <arg type="b" direction="out"/>
    </method>
    <method name="FrameOf">
      <arg type="i" direction="in" name="pid"/><arg type="s" direction="in" name="title"/>
      <arg type="(iiii)" direction="out"/>
    </method>
    <method name="MoveFrame">
      <arg type="i" direction="in" name="pid"/><arg type="s" direction="in" name="title"/>
      <arg type="i" direction="in" name="x"/><arg type="i" direction="in" name="y"/>
      <arg type="b" direction="out"/>
    </method>
    <method name="BufferSizeOf">
      <arg type="i" direction="in" name="pid"/><arg type="s" direction="in" name="title"/>
      <arg type="(ii)" direction="out"/>
    </method>
    <method name="ProbesState">
      <arg type="u" direction="out" name="watchers"/><arg type="b" direction="out" name="sampling"/>
    </method>
    <method name="HoldFade">
      <arg type="i" direction="in" name="pid"/><arg type="s" direction="in" name="title"/>
      <arg type="u" direction="in" name="from"/><arg type="u" direction="in" name="to"/>
      <arg type="i" direction="out" name="actorOpacity"/>
    </method>
    <method name="Wiggle"><arg type="u" direction="in" name="milliseconds"/></method>
    <method name="QuickDrag">
      <arg type="i" direction="in" name="dx"/><arg type="i" direction="in" name="dy"/>
      <arg type="u" direction="in" name="delay"/><arg type="u" direction="in" name="hold"/>
    </method>
    <method name="PointerTarget"><arg type="s" direction="out"/></method>
    <method name="Lock"/>
    <method name="Unlock"/>
  </interface>
</node>`;

function windowsOfPid(pid) {
    return global.display.list_all_windows().filter(w => w.get_pid() === pid);
}

function windowOfPid(pid, title) {
    return windowsOfPid(pid).find(w => w.get_title() === title);
}

var TestInputService = class TestInputService {
    enable() {
        // Newer shells reach the backend through the stage's context.
        const backend = global.stage.context?.get_backend?.() ?? Clutter.get_default_backend();
        const seat = backend.get_default_seat();
        this._pointer = seat.create_virtual_device(Clutter.InputDeviceType.POINTER_DEVICE);
        this._wiggleId = 0;
        this._pending = new Set();
        this._dbus = Gio.DBusExportedObject.wrapJSObject(kTestInterfaceXml, this);
        this._dbus.export(Gio.DBus.session, kTestObjectPath);
        this._nameId = Gio.bus_own_name_on_connection(Gio.DBus.session, kTestBusName,
            Gio.BusNameOwnerFlags.NONE, null, null);
    }

    disable() {
        if (this._wiggleId)
            GLib.source_remove(this._wiggleId);
        this._wiggleId = 0;
        this._pending.forEach(id => GLib.source_remove(id));
        this._pending.clear();
        Gio.bus_unown_name(this._nameId);
        this._dbus.unexport();
        this._dbus = null;
        this._pointer = null;
    }

    MoveTo(x, y) {
        this._pointer.notify_absolute_motion(GLib.get_monotonic_time(), x, y);
    }

    Button(button, pressed) {
        this._pointer.notify_button(GLib.get_monotonic_time(), button,
            pressed ? Clutter.ButtonState.PRESSED : Clutter.ButtonState.RELEASED);
    }

    ShowOverview(shown) {
        if (shown)
            Main.overview.show();
        else
            Main.overview.hide();
    }

    OverviewShown() {
        return Main.overview.visible;
    }

    // Mutter's own focus, overview or not, so tests can wait for it with our extension disabled.
    FocusedWindowPid() {
        const focused = global.display.focus_window;
        return focused ? focused.get_pid() : -1;
    }

    // The pid's topmost normal or dialog window, focused and raised.
    Activate(pid) {
        const target = windowsOfPid(pid).find(w => w.get_window_type() === Meta.WindowType.NORMAL);
        if (!target)
            return false;
        Main.activateWindow(target);
        return true;
    }

    Minimize(pid) {
        return this._eachNormal(pid, w => w.minimize());
    }

    Unminimize(pid) {
        return this._eachNormal(pid, w => w.unminimize());
    }

    MakeAbove(pid) {
        return this._eachNormal(pid, w => w.make_above());
    }

    // GNOME keeps an empty workspace after the last used one, so index 1 always exists.
    MoveToWorkspace(pid, index) {
        return this._eachNormal(pid, w => w.change_workspace_by_index(index, false));
    }

    _eachNormal(pid, action) {
        const targets = windowsOfPid(pid).filter(w => w.get_window_type() === Meta.WindowType.NORMAL);
        targets.forEach(action);
        return targets.length > 0;
    }

    // The frame rect of the pid's window with that title, or -1s; for placing the pointer.
    FrameOf(pid, title) {
        const target = windowOfPid(pid, title);
        if (!target)
            return [-1, -1, -1, -1];
        const r = target.get_frame_rect();
        return [r.x, r.y, r.width, r.height];
    }

    // Moves the pid's window with that title to (x, y), as a user would drag it into view.
    MoveFrame(pid, title, x, y) {
        const target = windowOfPid(pid, title);
        if (!target)
            return false;
        target.move_frame(true, x, y);
        return true;
    }

    // The window's actor where the shell's fades begin (a window that maps fades in from 0): at
    // one opacity, a fade to another attached but held; equal ends leave no fade. Paused, since a
    // headless shell renders in software and so makes every fade last a millisecond. Answers the
    // actor's opacity now, -1 without the window.
    HoldFade(pid, title, from, to) {
        const actor = windowOfPid(pid, title)?.get_compositor_private();
        if (!actor)
            return -1;
        actor.remove_transition('opacity');
        actor.opacity = from;
        if (from !== to) {
            const fade = new Clutter.PropertyTransition({property_name: 'opacity', duration: 1000});
            fade.set_from(from);
            fade.set_to(to);
            actor.add_transition('opacity', fade);
            fade.pause();
        }
        return actor.opacity;
    }

    // A user busy with the mouse for that long: a motion every 100 ms (the shell counts the user
    // idle after a second without input), made inside the shell so that no caller's cost is
    // counted with it, and few enough that the shell's repainting leaves the core far from full.
    Wiggle(milliseconds) {
        if (this._wiggleId)
            GLib.source_remove(this._wiggleId);
        const end = GLib.get_monotonic_time() + milliseconds * 1000;
        let step = 0;
        this._wiggleId = GLib.timeout_add(GLib.PRIORITY_DEFAULT, 100, () => {
            step++;
            this._pointer.notify_absolute_motion(GLib.get_monotonic_time(),
                300 + step % 200, 300 + step % 100);
            if (GLib.get_monotonic_time() < end)
                return GLib.SOURCE_CONTINUE;
            this._wiggleId = 0;
            return GLib.SOURCE_REMOVE;
        });
    }

    // A press where the pointer is, a motion by a fifth of (dx, dy) delay ms later and four more
    // every 20 ms, the release hold ms after the first motion: timed inside the shell, since a
    // caller's own calls take longer than a tick.
    QuickDrag(dx, dy, delay, hold) {
        const [x, y] = global.get_pointer();
        this.Button(1, true);
        for (let step = 1; step <= 5; step++)
            this._later(delay + (step - 1) * 20, () => this.MoveTo(x + dx * step / 5, y + dy * step / 5));
        this._later(delay + hold, () => this.Button(1, false));
    }

    _later(milliseconds, action) {
        const id = GLib.timeout_add(GLib.PRIORITY_HIGH, milliseconds, () => {
            this._pending.delete(id);
            action();
            return GLib.SOURCE_REMOVE;
        });
        this._pending.add(id);
    }

    // Our extension's own state, read in place: how many watch it, and whether it samples.
    ProbesState() {
        const service = Main.extensionManager.lookup('desktop-probes@desktopprobes.org')
            ?.stateObj?._service;
        if (!service)
            return [0, false];
        return [service._watchers.size, service._sampleSourceId !== 0];
    }

    // What takes the pointer's input where it is: the reactive actor there, a stage grab, the
    // focused window; for a test to say why a client saw no press.
    PointerTarget() {
        const [x, y, mask] = global.get_pointer();
        const actor = global.stage.get_actor_at_pos(Clutter.PickMode.REACTIVE, x, y);
        const grab = global.stage.get_grab_actor?.() ?? null;
        const focused = global.display.focus_window;
        return `pointer ${x},${y} mask ${mask} actor ${actor} grab ${grab} ` +
            `focus ${focused ? `${focused.get_pid()} ${focused.get_title()}` : 'none'} ` +
            `overview ${Main.overview.visible}`;
    }

    // The lock screen's session mode, where extensions that do not declare it are disabled (a
    // headless shell has no screen shield to lock).
    Lock() {
        Main.sessionMode.pushMode('unlock-dialog');
    }

    Unlock() {
        Main.sessionMode.popMode('unlock-dialog');
    }

    // The buffer rect holds a client-side shadow that the frame rect leaves out.
    BufferSizeOf(pid, title) {
        const target = windowOfPid(pid, title);
        if (!target)
            return [-1, -1];
        const r = target.get_buffer_rect();
        return [r.width, r.height];
    }
};
