import { describe, expect, it } from 'vitest';
import { onEditorKeyDown } from '../keyboard';
import { comboEvent, KEY_STATE } from '../keyboard/test/keyEvents';
import { TEXT } from '../toolbar/messages';
import { actionOffered, editorActions, statusHint } from './editorActions';

// The editor's key table as the product defines it: id, label, group, keys of the two schemes.
const KEY_TABLE = `
node.addChild | Add child | Nodes | Tab, Insert | Tab
node.addLeftChild | Add left child (root) | Nodes | Shift+Tab | Shift+Tab
node.addSibling | Add sibling | Nodes | Enter | Enter
node.delete | Delete node | Nodes | Delete, Backspace | Delete, Backspace
node.rename | Rename | Nodes | F2 | Mod+Enter
node.notesToggle | Notes | Nodes | F3 | Mod+Shift+KeyK
node.notesOpen | Edit notes | Nodes | Mod+E | Mod+E
node.addImage | Add image | Nodes | Alt+KeyK | Alt+KeyK
node.attachFile | Attach encrypted file | Nodes | F6 | Mod+O
node.linkVault | Link to a vault | Nodes | Mod+K | Mod+K
node.fold | Fold / Unfold | Nodes | Space | Space
node.resetPosition | Reset position | Nodes | R | R
node.resetAllPositions | Reset all positions | Nodes | Mod+Shift+R | Mod+Shift+R
node.autoAlign | Auto-align subtree | Nodes | A | A
node.colour | Colour picker | Format | F4 | B
node.icons | Icons | Format | I | I
node.checkbox | Checkbox | Format | C | C
node.progress | Progress | Format | P | P
node.dates | Dates | Format | D | D
node.url | URL | Format | U | U
node.labels | Labels | Format | T | T
view.root | Go to root | View | Home | H
view.focusMode | Focus mode | View | F5, F | Mod+Shift+F
view.zoomIn | Zoom in | View | Plus | Mod+Plus
view.zoomOut | Zoom out | View | - | Mod+-
view.zoomFit | Fit to window | View | Mod+0 | Mod+Shift+*
view.colourTray | Toggle colour tray | View | Mod+Shift+1 | Mod+Shift+1
view.iconTray | Toggle icon tray | View | Mod+Shift+2 | Mod+Shift+2
edit.undo | Undo | Edit | F9, Mod+Z | Mod+Z
edit.redo | Redo | Edit | F10, Mod+Y, Mod+Shift+Z | Mod+Shift+Z
edit.copy | Copy branch | Edit | Mod+C | Mod+C
edit.cut | Cut branch | Edit | Mod+X | Mod+X
edit.paste | Paste as child | Edit | Mod+V | Mod+V
find.search | Search | Find | Mod+F | Mod+F
find.shortcuts | Shortcuts | Find | F1 | Mod+/
file.save | Save | File | Mod+S | Mod+S
vault.files | Vault files | File | F7 | Mod+Shift+O
vault.shares | Share exports | File | F8 | Mod+Shift+S
vault.history | Version history | File | Mod+Shift+H | Mod+Shift+H
vault.publish | Publish | File | Shift+F8 | Mod+Shift+P
nav.back | Back to lobby | File | Alt+ArrowLeft | Mod+[
`
  .trim()
  .split('\n')
  .map((line) => {
    const [id, label, group, freemind, mac] = line.split(' | ') as [string, string, string, string, string];
    return { id, label, group, freemind: freemind.split(', '), mac: mac.split(', ') };
  });

// The one key the table shows that the key-down handler leaves alone: the
// paste event serves Mod+V.
const NOT_FROM_KEYDOWN = new Set(['Mod+V']);

const STATE = { ...KEY_STATE, republishOffered: false };

describe('the action table', () => {
  it('is the key table, and every key it shows runs its action', () => {
    expect(editorActions.map(({ id, label, group, freemind, mac }) => ({ id, label, group, freemind, mac }))).toEqual(
      KEY_TABLE,
    );
    const mismatches: string[] = [];
    for (const action of editorActions) {
      for (const combo of action.freemind) {
        if (NOT_FROM_KEYDOWN.has(combo)) continue;
        const decided = onEditorKeyDown(comboEvent(combo), STATE).action;
        const wanted = action.perform(STATE);
        if (JSON.stringify(decided) !== JSON.stringify(wanted))
          mismatches.push(`${action.id} ${combo}: ${JSON.stringify(decided)}`);
      }
    }
    expect(mismatches).toEqual([]);
  });

  it('advertises only what the editor offers, in the panel and the status bar', () => {
    expect(statusHint()).toBe(TEXT.statusHint);
    const handlers = { addChild: () => {}, addSibling: () => {}, toggleFold: () => {}, openSearch: () => {} };
    const offered = (id: string) => actionOffered(id, handlers);
    expect(editorActions.filter((a) => offered(a.id)).map((a) => a.id)).toEqual([
      'node.addChild',
      'node.addLeftChild',
      'node.addSibling',
      'node.fold',
      'find.search',
    ]);
    expect(statusHint(offered)).toBe('Tab=child · Enter=sibling · Space=fold · Ctrl+F=search');
  });
});
