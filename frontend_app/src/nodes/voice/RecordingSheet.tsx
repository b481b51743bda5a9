// The voice-note sheet: start, stop, listen, name, save or discard.
import { Mic, Square, X } from 'lucide-react';
import { useEffect, useState, useSyncExternalStore } from 'react';
import { VOICE_TEXTS as T } from './messages';
import { elapsedText, type VoiceRecorder } from './VoiceRecorder';
import './voice.css';

export interface RecordingSheetProps {
  open: boolean;
  recorder: VoiceRecorder;
  /** Closes the sheet; the recorder is reset by the caller's discard or save. */
  onDiscard: () => void;
  onSave: () => void;
}

/** An address of the recording for its player, revoked when the recording changes or the sheet goes. */
function usePlaybackUrl(recording: Blob | null): string | null {
  const [made, setMade] = useState<{ recording: Blob; url: string } | null>(null);
  useEffect(() => {
    if (!recording) return;
    const url = URL.createObjectURL(recording);
    // The address lives exactly as long as this effect: made here, revoked below.
    // eslint-disable-next-line react-hooks/set-state-in-effect
    setMade({ recording, url });
    return () => URL.revokeObjectURL(url);
  }, [recording]);
  return made && made.recording === recording ? made.url : null;
}

export function RecordingSheet({ open, recorder, onDiscard, onSave }: RecordingSheetProps) {
  const state = useSyncExternalStore(
    (change) => recorder.subscribe(change),
    () => recorder.state,
  );
  const playback = usePlaybackUrl(state.recording);
  if (!open) return null;
  return (
    <>
      <div className="mm-mobile-sheet-backdrop" onClick={onDiscard} />
      <div className="mm-mobile-recording-sheet" role="dialog" aria-modal="true" aria-label={T.sheetLabel}>
        <div className="mm-mobile-sheet-handle" />
        <div className="mm-mobile-sheet-head">
          <h2>{T.title}</h2>
          <button type="button" className="vf-icon-btn" aria-label={T.close} title={T.close} onClick={onDiscard}>
            <X size={18} aria-hidden />
          </button>
        </div>
        {state.phase === 'idle' && (
          <div className="mm-recording-stage">
            <button
              type="button"
              className="mm-recording-start"
              title={T.start}
              aria-label={T.start}
              onClick={() => void recorder.startRecording()}
            >
              <Mic size={30} aria-hidden />
            </button>
            <p>{T.tapToStart}</p>
            <p className="mm-recording-note">{T.encrypted}</p>
          </div>
        )}
        {state.phase === 'recording' && (
          <div className="mm-recording-stage">
            <div className="mm-recording-time" role="timer">
              {elapsedText(state.seconds)}
            </div>
            <button
              type="button"
              className="mm-recording-stop"
              title={T.stop}
              aria-label={T.stop}
              onClick={() => recorder.stopRecording()}
            >
              <Square size={24} aria-hidden />
            </button>
            <p>{T.recording}</p>
          </div>
        )}
        {state.phase === 'recorded' && (
          <div className="mm-recording-stage">
            {playback && <audio className="mm-recording-player" src={playback} controls />}
            <input
              className="vf-input mm-recording-name"
              placeholder={T.namePlaceholder}
              value={state.name}
              onChange={(event) => recorder.setName(event.target.value)}
              onKeyDown={(event) => {
                if (event.key === 'Enter') {
                  event.preventDefault();
                  onSave();
                }
              }}
            />
            <div className="mm-recording-actions">
              <button type="button" className="vf-btn vf-btn--primary" onClick={onSave}>
                {T.save}
              </button>
              <button type="button" className="vf-btn" onClick={() => recorder.resetRecording()}>
                {T.rerecord}
              </button>
              <button type="button" className="vf-btn vf-btn--danger" onClick={onDiscard}>
                {T.discard}
              </button>
            </div>
          </div>
        )}
      </div>
    </>
  );
}
