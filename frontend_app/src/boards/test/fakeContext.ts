// A 2D context that records what is drawn, for tests that run without a
// real canvas. Text is measured at 6 units per character.
export interface DrawCall {
  name: string;
  args: unknown[];
  /** The context's style at the time of a fill or stroke. */
  fillStyle?: unknown;
  strokeStyle?: unknown;
  font?: unknown;
}

export interface FakeContext {
  ctx: CanvasRenderingContext2D;
  calls: DrawCall[];
  texts(): string[];
}

export const CHAR_WIDTH = 6;

/** `scale`: the transform's scale the context reports (zoom × pixel ratio). */
export function fakeContext(scale = 1): FakeContext {
  const calls: DrawCall[] = [];
  const state: Record<string, unknown> = { fillStyle: '#000', strokeStyle: '#000', font: '10px sans-serif' };
  const target: Record<string | symbol, unknown> = {
    measureText: (text: string) => ({ width: text.length * CHAR_WIDTH }),
    createPattern: () => ({ setTransform: () => {} }),
    getTransform: () => ({ a: scale, b: 0, c: 0, d: scale, e: 0, f: 0 }),
    canvas: { width: 0, height: 0 },
  };
  const ctx = new Proxy(target, {
    get(t, key) {
      if (key in t) return t[key];
      if (typeof key === 'string' && key in state) return state[key];
      return (...args: unknown[]) => {
        const call: DrawCall = { name: String(key), args };
        if (['fill', 'stroke', 'fillRect', 'strokeRect', 'fillText'].includes(String(key))) {
          call.fillStyle = state.fillStyle;
          call.strokeStyle = state.strokeStyle;
          call.font = state.font;
        }
        calls.push(call);
      };
    },
    set(_t, key, value) {
      state[String(key)] = value;
      calls.push({ name: `set:${String(key)}`, args: [value] });
      return true;
    },
  }) as unknown as CanvasRenderingContext2D;
  return { ctx, calls, texts: () => calls.filter((c) => c.name === 'fillText').map((c) => c.args[0] as string) };
}
