// The real GTK save dialog, answered through the keyboard by the test.
const bridge = window.__CBN_DESKTOP__;
const settle = (p) => p.then((value) => ({ ok: true, value }), (error) => ({ ok: false, error }));
const bytes = new TextEncoder().encode('new');
const replaced = await settle(bridge.invoke('save_export_file', bytes, { 'x-file-name': btoa('existing.txt') }));
const cancelled = await settle(bridge.invoke('save_export_file', bytes, { 'x-file-name': btoa('other.txt') }));
return { replaced, cancelled };
