import { memo } from 'react';
import type { LayoutMap, MapNode } from '../../map';
import './toolbar.css';
import { TEXT } from './messages';
import { countText, nodeCountText, selectedNodeText, selectedText } from './statusBarText';

export interface StatusBarProps {
  tree: MapNode;
  /** The layout of `tree`: it holds every node not hidden in a folded branch, so nothing walks the tree again. */
  layout?: LayoutMap;
  selectedId: string | null;
  multiCount: number;
  /** The key hint; by default every key's. */
  hint?: string;
}

/**
 * The line under the canvas: node count, the selected node, the key hint.
 * Memoised: the editor redraws at every pan and zoom step, which change
 * none of this.
 */
export const StatusBar = memo(function StatusBar({
  tree,
  layout,
  selectedId,
  multiCount,
  hint = TEXT.statusHint,
}: StatusBarProps) {
  // A selected node inside a folded branch is not in the layout.
  const selected = layout && selectedId ? layout.get(selectedId)?.node : undefined;
  return (
    <div className="mm-statusbar" role="status">
      <span className="mm-statusbar-count">
        {layout ? countText(layout.size, multiCount) : nodeCountText(tree, multiCount)}
      </span>
      <span className="mm-statusbar-selected">
        {selected ? selectedNodeText(selected) : selectedText(tree, selectedId)}
      </span>
      <span className="mm-statusbar-hint">{hint}</span>
    </div>
  );
});
