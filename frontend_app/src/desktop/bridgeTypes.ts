/**
 * The page-bridge object the desktop host injects before any page script.
 * Its presence is how the web app knows it runs inside the desktop host.
 */
export interface DesktopBridge {
  /** The service address the host was started with; the page's policy allows no other. */
  readonly serviceOrigin?: string;
  /**
   * Resolves with the command's JSON result; rejects with its one error
   * string. A Uint8Array among the payload's values crosses as a byte list
   * (a JSON array of numbers).
   */
  invoke(command: string, payload?: unknown, headers?: Record<string, string>): Promise<unknown>;
  /**
   * As `invoke`, but a reply that is a byte list (a vault's content) comes as
   * a Uint8Array, never as one number per byte. A host without it answers
   * through `invoke`.
   */
  invokeBytes?(command: string, payload?: unknown, headers?: Record<string, string>): Promise<unknown>;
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
