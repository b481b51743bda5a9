// The node context menu's rows, in order, for one node. Rows that run an
// editor action come from the action table (their `contextMenu` surface);
// the few that are only in this menu (removing a link, a picture or a
// checkbox, the preset rows, moving and duplicating) are listed here. A row
// whose operation the editor does not offer is left out.
import { contextMenuActions, type MenuNodeFacts } from '../actions';
import {
  findNode,
  PROGRESS_STEPS,
  ROOT_ID,
  type ImageSizeClass,
  type ImageSizes,
  type MapNode,
  type ProgressValue,
} from '../../map';
import { MENU_LOCAL_TEXT as T } from './messages';

export type PictureSizeClass = ImageSizeClass;

/** What the menu's own rows do; the component maps each to the editor's operation. */
export type LocalMenuOp =
  | { op: 'removeVaultLink' }
  | { op: 'removeImage' }
  | { op: 'removeCheckbox' }
  | { op: 'moveUp' }
  | { op: 'moveDown' }
  | { op: 'duplicate' }
  | { op: 'setProgress'; value: ProgressValue | null }
  | { op: 'setPictureSize'; size: PictureSizeClass }
  | { op: 'openPictureSizes' };

export interface MenuPreset {
  label: string;
  title?: string;
  current: boolean;
  run: LocalMenuOp;
}

export type MenuRow =
  | {
      kind: 'entry';
      key: string;
      label: string;
      keyHint?: string;
      testId?: string;
      danger?: boolean;
      /** An action id of the table, or the menu's own operation. */
      run: { action: string } | LocalMenuOp;
    }
  | { kind: 'presets'; key: string; label: string; keyHint?: string; testId?: string; presets: MenuPreset[] }
  | { kind: 'divider'; key: string };

/** The facts of one node the rows depend on. */
export interface NodeMenuFacts extends MenuNodeFacts {
  progress: ProgressValue | null;
  pictureSize: PictureSizeClass;
  imageSizes: ImageSizes;
}

export function nodeMenuFacts(
  tree: MapNode,
  nodeId: string,
  canPaste: boolean,
  imageSizes: ImageSizes,
): NodeMenuFacts | null {
  const found = findNode(tree, nodeId);
  if (!found) return null;
  const { node, parent } = found;
  const siblings = parent?.children ?? [];
  const index = siblings.findIndex((c) => c.id === nodeId);
  return {
    root: node.id === ROOT_ID || !parent,
    hasChildren: (node.children?.length ?? 0) > 0,
    collapsed: Boolean(node.collapsed),
    firstChild: index <= 0,
    lastChild: index === siblings.length - 1,
    checked: node.checked ?? null,
    hasPicture: Boolean(node.image),
    vaultLinked: Boolean(node.link),
    canPaste,
    progress: node.progress ?? null,
    pictureSize: node.image?.size ?? 'S',
    imageSizes,
  };
}

interface Ordered {
  order: number;
  row: MenuRow;
}

function localRows(n: NodeMenuFacts): Ordered[] {
  const rows: Ordered[] = [];
  const entry = (order: number, key: string, label: string, run: LocalMenuOp, testId?: string) =>
    rows.push({ order, row: { kind: 'entry', key, label, run, ...(testId ? { testId } : {}) } });
  if (n.vaultLinked) entry(230, 'removeVaultLink', T.removeVaultLink, { op: 'removeVaultLink' });
  if (n.hasPicture) {
    const sizes: PictureSizeClass[] = ['S', 'M', 'L'];
    rows.push({
      order: 260,
      row: {
        kind: 'presets',
        key: 'pictureSize',
        label: T.pictureSize,
        testId: 'context-image-size',
        presets: [
          ...sizes.map((size) => ({
            label: size,
            title: `${n.imageSizes[size]} px`,
            current: n.pictureSize === size,
            run: { op: 'setPictureSize' as const, size },
          })),
          { label: T.pictureSizesMore, title: T.pictureSizesTip, current: false, run: { op: 'openPictureSizes' } },
        ],
      },
    });
    entry(270, 'removeImage', T.removeImage, { op: 'removeImage' }, 'context-remove-image');
  }
  if (n.checked !== null) entry(320, 'removeCheckbox', T.removeCheckbox, { op: 'removeCheckbox' });
  rows.push({
    order: 330,
    row: {
      kind: 'presets',
      key: 'progress',
      label: T.progress,
      keyHint: 'P',
      presets: [
        { label: T.noProgress, current: n.progress === null, run: { op: 'setProgress', value: null } },
        ...PROGRESS_STEPS.map((value) => ({
          label: String(value),
          current: n.progress === value,
          run: { op: 'setProgress' as const, value },
        })),
      ],
    },
  });
  if (!n.root && !n.firstChild) entry(400, 'moveUp', T.moveUp, { op: 'moveUp' });
  if (!n.root && !n.lastChild) entry(410, 'moveDown', T.moveDown, { op: 'moveDown' });
  if (!n.root) entry(420, 'duplicate', T.duplicate, { op: 'duplicate' });
  return rows;
}

/** The rows for a node, with a divider wherever the section (the hundreds of the order) changes. */
export function contextMenuRows(n: NodeMenuFacts, offered: (actionId: string) => boolean): MenuRow[] {
  const fromActions: Ordered[] = [];
  for (const action of contextMenuActions) {
    const place = action.surfaces?.contextMenu;
    if (!place || !offered(action.id) || (place.shown && !place.shown(n))) continue;
    fromActions.push({
      order: place.order,
      row: {
        kind: 'entry',
        key: action.id,
        label: typeof place.label === 'function' ? place.label(n) : place.label,
        run: { action: action.id },
        ...(place.keyHint ? { keyHint: place.keyHint } : {}),
        ...(place.testId ? { testId: place.testId } : {}),
        ...(place.danger ? { danger: true } : {}),
      },
    });
  }
  const all = [...fromActions, ...localRows(n)].sort((a, b) => a.order - b.order);
  const rows: MenuRow[] = [];
  let section: number | null = null;
  for (const { order, row } of all) {
    const here = Math.floor(order / 100);
    if (section !== null && here !== section) rows.push({ kind: 'divider', key: `divider-${here}` });
    section = here;
    rows.push(row);
  }
  return rows;
}
