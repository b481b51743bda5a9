// Voice notes: the recorder and its sheet.
export {
  VoiceRecorder,
  browserRecorderEnvironment,
  elapsedText,
  recordingExtension,
  recordingFile,
  RECORDING_TYPES,
  type RecorderEnvironment,
  type RecorderLike,
  type RecorderPhase,
  type RecorderSnapshot,
} from './VoiceRecorder';
export { RecordingSheet, type RecordingSheetProps } from './RecordingSheet';
export { VOICE_TEXTS } from './messages';
