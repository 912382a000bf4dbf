// Test-only entry for GNOME Shell 45 and later.
import {Extension} from 'resource:///org/gnome/shell/extensions/extension.js';
import {TestInputService} from './test_input_service.js';

export default class TestInputExtension extends Extension {
    enable() {
        this._service = new TestInputService();
        this._service.enable();
    }

    disable() {
        this._service.disable();
        this._service = null;
    }
}
