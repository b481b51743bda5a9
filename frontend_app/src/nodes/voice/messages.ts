// What the voice recorder and its sheet say.
export const VOICE_TEXTS = {
  permissionDenied: 'Microphone permission denied',
  defaultName: 'Voice note ',
  sheetLabel: 'Record audio',
  title: 'Voice Recording',
  close: 'Close',
  start: 'Start recording',
  stop: 'Stop recording',
  tapToStart: 'Tap to start recording',
  encrypted: 'Audio is encrypted before upload',
  recording: 'Recording… tap to stop',
  namePlaceholder: 'Name this recording…',
  save: 'Save & Upload',
  rerecord: 'Re-record',
  discard: 'Discard',
} as const;
