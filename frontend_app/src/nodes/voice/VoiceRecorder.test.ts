import { describe, expect, it, vi } from 'vitest';
import { elapsedText, VoiceRecorder, type RecorderEnvironment, type RecorderLike } from './VoiceRecorder';

class FakeRecorder implements RecorderLike {
  state = 'inactive';
  ondataavailable: ((event: { data: Blob }) => void) | null = null;
  onstop: (() => void) | null = null;
  constructor(public mimeType: string) {}
  start() {
    this.state = 'recording';
  }
  stop() {
    this.state = 'inactive';
    this.ondataavailable?.({ data: new Blob([]) });
    this.ondataavailable?.({ data: new Blob(['voice']) });
    this.onstop?.();
  }
}

function setup(options: { supported?: string[]; realType?: string; denied?: boolean } = {}) {
  const track = { stop: vi.fn() };
  const stream = { getTracks: () => [track] } as unknown as MediaStream;
  const recorders: { recorder: FakeRecorder; asked: string | null }[] = [];
  let tick: (() => void) | null = null;
  const env: RecorderEnvironment = {
    getMicrophone: async () => {
      if (options.denied) throw new DOMException('denied', 'NotAllowedError');
      return stream;
    },
    isTypeSupported: (t) => (options.supported ?? ['audio/webm;codecs=opus', 'audio/webm']).includes(t),
    createRecorder: (_s, asked) => {
      const recorder = new FakeRecorder(options.realType ?? asked ?? '');
      recorders.push({ recorder, asked });
      return recorder;
    },
    setInterval: (fn) => {
      tick = fn;
      return 7;
    },
    clearInterval: () => {
      tick = null;
    },
    now: () => new Date(2026, 11, 16, 9, 5),
  };
  const toast = vi.fn();
  const voice = new VoiceRecorder(env, toast);
  return { voice, toast, track, recorders, tick: () => tick?.(), ticking: () => tick !== null };
}

describe('VoiceRecorder', () => {
  it('idle → recording → recorded → idle, ticking whole seconds while recording', async () => {
    const t = setup();
    await t.voice.startRecording();
    expect(t.voice.state).toMatchObject({ phase: 'recording', seconds: 0 });
    t.tick();
    t.tick();
    t.tick();
    expect(t.voice.state.seconds).toBe(3);
    t.voice.stopRecording();
    expect(t.ticking()).toBe(false);
    expect(t.track.stop).toHaveBeenCalled();
    expect(t.voice.state.phase).toBe('recorded');
    expect(t.voice.state.recording?.size).toBe(5);
    t.voice.setName('  Standup  ');
    const file = t.voice.saveRecording();
    expect(file).toMatchObject({ name: 'Standup.webm', type: 'audio/webm;codecs=opus' });
    expect(t.voice.state).toEqual({ phase: 'idle', seconds: 0, recording: null, name: '' });
  });

  it.each<[string, string[], string | undefined, string | null, string, string]>([
    [
      'opus WebM first',
      ['audio/webm;codecs=opus', 'audio/webm'],
      undefined,
      'audio/webm;codecs=opus',
      'webm',
      'audio/webm;codecs=opus',
    ],
    ['plain WebM next', ['audio/webm'], undefined, 'audio/webm', 'webm', 'audio/webm'],
    ['the default format, recorded as MP4', [], 'audio/mp4', null, 'm4a', 'audio/mp4'],
    [
      'the recorder records another type than asked',
      ['audio/webm'],
      'audio/ogg;codecs=opus',
      'audio/webm',
      'm4a',
      'audio/ogg;codecs=opus',
    ],
    ['the browser chose and names nothing', [], '', null, 'webm', 'audio/webm'],
  ])('%s', async (_name, supported, realType, asked, extension, type) => {
    const t = setup({ supported, realType });
    await t.voice.startRecording();
    expect(t.recorders[0]?.asked).toBe(asked);
    t.voice.stopRecording();
    const file = t.voice.saveRecording();
    expect(file?.type).toBe(type);
    expect(file?.name).toBe(`Voice note ${new Date(2026, 11, 16, 9, 5).toLocaleString()}.${extension}`);
  });

  it('a refused microphone says so and stays idle', async () => {
    const t = setup({ denied: true });
    await t.voice.startRecording();
    expect(t.toast).toHaveBeenCalledWith('Microphone permission denied');
    expect(t.voice.state.phase).toBe('idle');
    expect(t.ticking()).toBe(false);
  });

  it('discarding while recording stops the recorder and the ticker and keeps nothing', async () => {
    const t = setup();
    await t.voice.startRecording();
    t.tick();
    t.voice.resetRecording();
    expect(t.recorders[0]?.recorder.state).toBe('inactive');
    expect(t.ticking()).toBe(false);
    expect(t.track.stop).toHaveBeenCalled();
    expect(t.voice.state).toEqual({ phase: 'idle', seconds: 0, recording: null, name: '' });
    expect(t.voice.saveRecording()).toBeNull();
  });

  it('re-recording replaces the old recording with the next one', async () => {
    const t = setup();
    await t.voice.startRecording();
    t.voice.stopRecording();
    const first = t.voice.state.recording;
    t.voice.resetRecording();
    await t.voice.startRecording();
    t.voice.stopRecording();
    expect(t.voice.state.recording).not.toBe(first);
    expect(t.recorders).toHaveLength(2);
  });

  it.each<[number, string]>([
    [0, '00:00'],
    [9, '00:09'],
    [75, '01:15'],
    [3600, '60:00'],
  ])('%i s reads %s', (s, text) => expect(elapsedText(s)).toBe(text));
});
