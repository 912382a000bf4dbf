// Imports of the legacy GJS module system (GNOME Shell 43 and 44).
'use strict';
const {Clutter, Gio, GLib, Meta} = imports.gi;
const Main = imports.ui.main;

