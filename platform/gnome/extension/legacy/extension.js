// Entry for GNOME Shell 43 and 44, which load extensions as legacy scripts.
'use strict';
const {ProbesService} = imports.misc.extensionUtils.getCurrentExtension().imports.probes_service;

class ProbesExtension {
    enable() {
        this._service = new ProbesService();
        this._service.enable();
    }

    disable() {
        this._service.disable();
        this._service = null;
    }
}

function init() {
    return new ProbesExtension();
}
