// A voice note's recording: microphone, recorder, ticker and the finished
// file. No React; the sheet subscribes.
import { VOICE_TEXTS } from './messages';

export type RecorderPhase = 'idle' | 'recording' | 'recorded';

/** Formats tried in order; the browser's default when none can be recorded. */
export const RECORDING_TYPES: readonly string[] = ['audio/webm;codecs=opus', 'audio/webm'];

export interface RecorderSnapshot {
  phase: RecorderPhase;
  seconds: number;
  recording: Blob | null;
  name: string;
}

/** The part of MediaRecorder used here. */
export interface RecorderLike {
  readonly mimeType: string;
  readonly state: string;
  ondataavailable: ((event: { data: Blob }) => void) | null;
  onstop: (() => void) | null;
  start(): void;
  stop(): void;
}

export interface RecorderEnvironment {
  getMicrophone(): Promise<MediaStream>;
  isTypeSupported(type: string): boolean;
  createRecorder(stream: MediaStream, type: string | null): RecorderLike;
  setInterval(tick: () => void, ms: number): unknown;
  clearInterval(handle: unknown): void;
  now(): Date;
}

export const browserRecorderEnvironment = (): RecorderEnvironment => ({
  getMicrophone: () => navigator.mediaDevices.getUserMedia({ audio: true }),
  isTypeSupported: (type) => typeof MediaRecorder !== 'undefined' && MediaRecorder.isTypeSupported(type),
  createRecorder: (stream, type) =>
    new MediaRecorder(stream, type ? { mimeType: type } : undefined) as unknown as RecorderLike,
  setInterval: (tick, ms) => window.setInterval(tick, ms),
  clearInterval: (handle) => window.clearInterval(handle as number),
  now: () => new Date(),
});

/** "webm" for a WebM recording, else "m4a" (what a browser without WebM records). */
export function recordingExtension(type: string): string {
  return type.includes('webm') ? 'webm' : 'm4a';
}

/** The local date and time of a default name. */
function localStamp(date: Date): string {
  return date.toLocaleString();
}

/** The file a recording is saved as: the typed name (or a dated default), its extension, its real type. */
export function recordingFile(recording: Blob, typedName: string, now: Date): File {
  const name = typedName.trim() || `${VOICE_TEXTS.defaultName}${localStamp(now)}`;
  return new File([recording], `${name}.${recordingExtension(recording.type)}`, { type: recording.type });
}

export class VoiceRecorder {
  private snapshot: RecorderSnapshot = { phase: 'idle', seconds: 0, recording: null, name: '' };
  private readonly listeners = new Set<() => void>();
  private recorder: RecorderLike | null = null;
  private stream: MediaStream | null = null;
  private chosenType: string | null = null;
  private chunks: Blob[] = [];
  private ticker: unknown = null;
  /** Grows with every start, so a recorder replaced meanwhile cannot finish into the new one. */
  private run = 0;

  constructor(
    private readonly env: RecorderEnvironment,
    private readonly toast: (text: string) => void,
  ) {}

  get state(): RecorderSnapshot {
    return this.snapshot;
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  private set(change: Partial<RecorderSnapshot>): void {
    this.snapshot = { ...this.snapshot, ...change };
    for (const listener of [...this.listeners]) listener();
  }

  setName(name: string): void {
    this.set({ name });
  }

  async startRecording(): Promise<void> {
    if (this.snapshot.phase === 'recording') return;
    const run = ++this.run;
    try {
      const stream = await this.env.getMicrophone();
      if (run !== this.run) {
        stopTracks(stream);
        return;
      }
      const type = RECORDING_TYPES.find((t) => this.env.isTypeSupported(t)) ?? null;
      const recorder = this.env.createRecorder(stream, type);
      this.stream = stream;
      this.recorder = recorder;
      this.chosenType = type;
      this.chunks = [];
      recorder.ondataavailable = (event) => {
        if (run === this.run && event.data && event.data.size > 0) this.chunks.push(event.data);
      };
      recorder.onstop = () => this.finished(run, recorder);
      recorder.start();
      this.clearTicker();
      this.ticker = this.env.setInterval(() => this.set({ seconds: this.snapshot.seconds + 1 }), 1000);
      this.set({ phase: 'recording', seconds: 0, recording: null });
    } catch {
      this.release();
      this.toast(VOICE_TEXTS.permissionDenied);
    }
  }

  stopRecording(): void {
    this.clearTicker();
    if (this.recorder && this.recorder.state !== 'inactive') this.recorder.stop();
  }

  // The recorder's own type is the truth: the browser may record another than the one asked for.
  private finished(run: number, recorder: RecorderLike): void {
    if (run !== this.run) return;
    const type = recorder.mimeType || this.chosenType || 'audio/webm';
    const recording = new Blob(this.chunks, { type });
    this.chunks = [];
    this.release();
    this.set({ phase: 'recorded', recording });
  }

  /** The file to upload, and the recorder back to idle; null without a recording. */
  saveRecording(): File | null {
    const recording = this.snapshot.recording;
    if (!recording) return null;
    const file = recordingFile(recording, this.snapshot.name, this.env.now());
    this.resetRecording();
    return file;
  }

  resetRecording(): void {
    this.run += 1;
    if (this.recorder && this.recorder.state === 'recording') this.recorder.stop();
    this.release();
    this.chunks = [];
    this.set({ phase: 'idle', recording: null, name: '', seconds: 0 });
  }

  private clearTicker(): void {
    if (this.ticker !== null) this.env.clearInterval(this.ticker);
    this.ticker = null;
  }

  private release(): void {
    this.clearTicker();
    if (this.stream) stopTracks(this.stream);
    this.stream = null;
    this.recorder = null;
  }

  dispose(): void {
    this.resetRecording();
    this.listeners.clear();
  }
}

function stopTracks(stream: MediaStream): void {
  for (const track of stream.getTracks()) track.stop();
}

/** Minutes and seconds, two digits each. */
export function elapsedText(seconds: number): string {
  const m = Math.floor(seconds / 60);
  const s = seconds % 60;
  return `${String(m).padStart(2, '0')}:${String(s).padStart(2, '0')}`;
}
