/**
 * The page-bridge object the desktop host injects before any page script.
 * Its presence is how the web app knows it runs inside the desktop host.
 */
export interface DesktopBridge {
  /** The service address the host was started with; the page's policy allows no other. */
  readonly serviceOrigin?: string;
  /** Resolves with the command's JSON result; rejects with its one error string. */
  invoke(command: string, payload?: unknown, headers?: Record<string, string>): Promise<unknown>;
  /**
   * As `invoke`, but resolves with the reply's JSON text as UTF-8 bytes, for
   * a reply too large to build as values (a vault's content). A host
   * without it answers through `invoke`.
   */
  invokeJsonBytes?(command: string, payload?: unknown, headers?: Record<string, string>): Promise<Uint8Array>;
  /** Zooms the whole web view; 1 is 100 %. */
  setZoom(factor: number): Promise<void>;
  /** The clipboard's picture as RGBA pixels, or null when it holds none. */
  readClipboardImage(): Promise<{ width: number; height: number; rgba: number[] } | null>;
}

declare global {
  interface Window {
    __CBN_DESKTOP__?: DesktopBridge;
  }
}
