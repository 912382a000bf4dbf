// Test-only entry for GNOME Shell 43 and 44.
'use strict';
const {TestInputService} = imports.misc.extensionUtils.getCurrentExtension().imports.test_input_service;

class TestInputExtension {
    enable() {
        this._service = new TestInputService();
        this._service.enable();
    }

    disable() {
        this._service.disable();
        this._service = null;
    }
}

function init() {
    return new TestInputExtension();
}
