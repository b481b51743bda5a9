import type { NodeAttachment } from '../../map';

/** Asks for a file's displayable preview address; nothing when it has none. */
export type LoadNodeAttachmentPreview = (file: NodeAttachment) => Promise<string | null | undefined>;

export function hasPreview(file: NodeAttachment): boolean {
  return file.content_type.startsWith('image/') || Boolean(file.preview_attachment_id);
}

/**
 * The editor's preview map (file id to address). Each id is asked for at
 * most once while the loader lives: never twice at once, and an id without
 * a preview is not asked for again. The addresses belong to the page's
 * cache, which revokes them; the loader only forgets them.
 */
export class PreviewLoader {
  private readonly urls = new Map<string, string>();
  private readonly missing = new Set<string>();
  private readonly inFlight = new Map<string, Promise<void>>();
  private disposed = false;

  constructor(
    private readonly load: LoadNodeAttachmentPreview,
    private readonly onChange: (urls: ReadonlyMap<string, string>) => void = () => {},
  ) {}

  get previews(): ReadonlyMap<string, string> {
    return this.urls;
  }

  /** Starts loading every known file that has a preview and was not asked for; resolves when those are done. */
  loadPreviews(known: Iterable<NodeAttachment>): Promise<void> {
    const waits: Promise<void>[] = [];
    for (const file of known) {
      const id = file.attachment_id;
      if (!hasPreview(file) || this.urls.has(id) || this.missing.has(id)) continue;
      const running = this.inFlight.get(id);
      if (running) {
        waits.push(running);
        continue;
      }
      const started = this.fetchOne(file).finally(() => this.inFlight.delete(id));
      this.inFlight.set(id, started);
      waits.push(started);
    }
    return Promise.all(waits).then(() => undefined);
  }

  /** Forgets a file's address (the file was deleted or replaced). */
  forget(id: string): void {
    if (this.urls.delete(id) && !this.disposed) this.onChange(this.urls);
  }

  dispose(): void {
    this.disposed = true;
  }

  private async fetchOne(file: NodeAttachment): Promise<void> {
    let url: string | null | undefined;
    try {
      url = await this.load(file);
    } catch {
      url = null;
    }
    if (this.disposed) return;
    if (url) {
      this.urls.set(file.attachment_id, url);
      this.onChange(this.urls);
    } else {
      this.missing.add(file.attachment_id);
    }
  }
}
