import { describe, expect, it } from 'vitest';
import { node } from '../../map/test/fixtures';
import { nodeCountText, selectedText } from './statusBarText';

describe('status bar texts', () => {
  const tree = node('root', { text: 'Launch\nsecond line' }, [node('a'), node('b')]);

  it('counts the nodes not hidden in a folded branch', () => {
    expect(nodeCountText(tree, 0)).toBe('3 nodes');
    expect(nodeCountText({ ...tree, collapsed: true }, 0)).toBe('1 node');
    expect(nodeCountText(tree, 2)).toBe('3 nodes · 2 selected');
  });

  it('shows the first line of the selected node', () => {
    expect(selectedText(tree, 'root')).toBe('Selected: Launch');
    expect(selectedText(tree, 'gone')).toBe('');
  });
});
