// The lower half of the phone layout, mounted by the editor in one place:
// the bottom bar, the property sheet below it, and the edit sheet while a
// node's text is being edited.
import type { ReactElement } from 'react';
import type { ActionView } from '../actions';
import type { EditingState } from '../canvas';
import { ROOT_ID, type MapEditorSession } from '../../map';
import { EditSheet } from './EditSheet';
import { NodePropertiesSheet } from './NodePropertiesSheet';
import { PhoneBottomBar } from './PhoneBottomBar';
import { colourSelection, progressSelection } from './selectionEdits';
import type { PhoneSheets } from './usePhoneSheets';

export interface PhoneBottomProps {
  session: MapEditorSession;
  view: ActionView;
  offered: (actionId: string) => boolean;
  onAction: (actionId: string) => void;
  sheets: PhoneSheets;
  onRecord: () => void;
  editing: EditingState | null;
  onEditingChange: (editing: EditingState) => void;
  beginTextEdit: (nodeId: string) => void;
  endTextEdit: (how: 'commit' | 'cancel', text: string) => void;
}

export function PhoneBottom(props: PhoneBottomProps): ReactElement {
  const { session, sheets, editing } = props;
  const selected = session.nodeById(session.selectedId) ?? undefined;
  return (
    <>
      <PhoneBottomBar
        view={props.view}
        offered={props.offered}
        onAction={props.onAction}
        deleting={sheets.deleting}
        onDeletingChange={sheets.setDeleting}
        recordDisabled={session.selectedId === ROOT_ID}
        onRecord={props.onRecord}
        propsOpen={sheets.propsOpen}
        onToggleProps={sheets.toggleProps}
      />
      {sheets.propsOpen && selected && (
        <NodePropertiesSheet
          node={selected}
          view={props.view}
          offered={props.offered}
          onAction={(id, closes) => {
            props.onAction(id);
            if (closes) sheets.closeProps();
          }}
          page={sheets.page}
          onPageChange={sheets.setPage}
          onClose={sheets.closeProps}
          onEditText={() => {
            sheets.closeProps();
            props.beginTextEdit(session.selectedId);
          }}
          onColour={(colour) => colourSelection(session, colour)}
          onProgress={(value) => progressSelection(session, value)}
        />
      )}
      {editing && (
        <EditSheet
          editing={editing}
          onChange={props.onEditingChange}
          onEnd={(how) => props.endTextEdit(how, editing.text)}
        />
      )}
    </>
  );
}
