// Pure helpers of the editing view: the document it hands on, where new
// items land, and what the Save button and background button say.
import { BOARD_TEXTURES, type BoardBackground, type BoardDocument } from '../boardDocument';
import type { BoardScene } from '../BoardScene';
import type { Camera } from '../camera';
import { BOARD_VIEW_TEXTS as T } from './messages';

export function boardDocumentOf(scene: BoardScene, camera: Camera, background: BoardBackground | null): BoardDocument {
  const doc: BoardDocument = {
    version: 'board',
    ...scene.toData(),
    view: { panX: camera.x, panY: camera.y, zoom: camera.zoom },
  };
  if (background) doc.background = background;
  return doc;
}

/** The file's name without its last extension. */
export function labelOfFile(name: string): string {
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(0, dot) : dot === 0 ? '' : name;
}

export function backgroundName(background: BoardBackground | null): string {
  if (!background) return T.gridDefault;
  if (background.type === 'color') return T.customColour;
  return BOARD_TEXTURES.find((t) => t.id === background.id)?.label ?? T.texture;
}

export interface SaveButtonInput {
  isDirty: boolean;
  saving: boolean;
  saveMsg: string | null;
  error: string | null;
}

export type SaveTone = 'unsaved' | 'saving' | 'message' | 'error' | 'saved';

export function saveButtonOf(s: SaveButtonInput): { text: string; tip: string; disabled: boolean; tone: SaveTone } {
  const text = s.saving ? T.saving : s.saveMsg ? s.saveMsg : s.isDirty ? T.save : T.savedState;
  const tip = s.saving ? T.saving : s.error ? s.error : s.isDirty ? T.unsavedTip : T.allSaved;
  const tone: SaveTone = s.saving
    ? 'saving'
    : s.error
      ? 'error'
      : s.saveMsg
        ? 'message'
        : s.isDirty
          ? 'unsaved'
          : 'saved';
  return { text, tip, disabled: s.saving || (!s.isDirty && !s.error), tone };
}
