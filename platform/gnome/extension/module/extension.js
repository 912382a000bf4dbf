// Entry for GNOME Shell 45 and later, which load extensions as ES modules.
import {Extension} from 'resource:///org/gnome/shell/extensions/extension.js';
import {ProbesService} from './probes_service.js';

export default class ProbesExtension extends Extension {
    enable() {
        this._service = new ProbesService();
        this._service.enable();
    }

    disable() {
        this._service.disable();
        this._service = null;
    }
}
