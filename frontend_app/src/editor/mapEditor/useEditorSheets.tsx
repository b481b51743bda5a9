// The phone's attach sheet and the voice recording sheet: files picked or
// recorded there go to the selected node.
import { useEffect, useState, type ReactNode } from 'react';
import { UploadSheet } from '../../vault/files';
import { browserRecorderEnvironment, RecordingSheet, VoiceRecorder } from '../../nodes/voice';
import { showToast } from '../keyboard';

export interface EditorSheets {
  openAttach: () => void;
  openRecording: () => void;
  sheets: ReactNode;
}

export function useEditorSheets(attach: (files: File[]) => void): EditorSheets {
  const [sheet, setSheet] = useState<'attach' | 'record' | null>(null);
  const [recorder] = useState(() => new VoiceRecorder(browserRecorderEnvironment(), (text) => showToast(text)));
  useEffect(() => () => recorder.dispose(), [recorder]);
  const sheets = (
    <>
      <UploadSheet
        open={sheet === 'attach'}
        onClose={() => setSheet(null)}
        onFiles={attach}
        onRecord={() => setSheet('record')}
      />
      <RecordingSheet
        open={sheet === 'record'}
        recorder={recorder}
        onDiscard={() => {
          recorder.resetRecording();
          setSheet(null);
        }}
        onSave={() => {
          const file = recorder.saveRecording();
          setSheet(null);
          if (file) attach([file]);
        }}
      />
    </>
  );
  return { openAttach: () => setSheet('attach'), openRecording: () => setSheet('record'), sheets };
}
