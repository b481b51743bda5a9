import { memo } from 'react';
import type { MapNode } from '../../map';
import './toolbar.css';
import { TEXT } from './messages';
import { nodeCountText, selectedText } from './statusBarText';

export interface StatusBarProps {
  tree: MapNode;
  selectedId: string | null;
  multiCount: number;
  /** The key hint; by default every key's. */
  hint?: string;
}

/**
 * The line under the canvas: node count, the selected node, the key hint.
 * Memoised: counting walks the whole tree, and the editor redraws at every
 * pan and zoom step, which change none of this.
 */
export const StatusBar = memo(function StatusBar({
  tree,
  selectedId,
  multiCount,
  hint = TEXT.statusHint,
}: StatusBarProps) {
  return (
    <div className="mm-statusbar" role="status">
      <span className="mm-statusbar-count">{nodeCountText(tree, multiCount)}</span>
      <span className="mm-statusbar-selected">{selectedText(tree, selectedId)}</span>
      <span className="mm-statusbar-hint">{hint}</span>
    </div>
  );
});
