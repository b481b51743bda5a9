// The phone's colour row and progress presets: the tapped value on every
// node of the selection (the multi-selection and the selected node).
import { setNodesColour, setNodesProgress, type MapEditorSession, type ProgressValue } from '../../map';

export function colourSelection(session: MapEditorSession, colour: string | null): boolean {
  const tree = setNodesColour(session.tree, session.selectionIds(), colour);
  return tree !== null && session.apply({ tree }) !== null;
}

export function progressSelection(session: MapEditorSession, value: ProgressValue | null): boolean {
  const tree = setNodesProgress(session.tree, session.selectionIds(), value);
  return tree !== null && session.apply({ tree }) !== null;
}
