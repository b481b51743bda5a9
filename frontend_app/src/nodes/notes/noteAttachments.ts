// How a note refers to files: "attachment://<id>" links and pictures, the
// line written for each added file, and finding the file a reference means.
import type { NodeAttachment } from '../../map';
import { ATTACHMENT_SCHEME } from '../../links';

/** Ids the app makes: the service's UUIDs and local mode's "local-" + UUID. */
const REFERENCE = /attachment:\/\/((?:local-)?[0-9a-f-]{12,})/gi;

const LABEL_PREFIX = /^attachment:\s*/i;

/**
 * Whether a reference shows the file as a picture. A file with a generated
 * card preview is no picture: its card is a picture file, but the note
 * keeps a link the reader can open the file from.
 */
export function isPictureAttachment(
  file: Pick<NodeAttachment, 'preview_kind' | 'content_type' | 'preview_content_type'>,
): boolean {
  if (file.preview_kind === 'image') return true;
  if (file.preview_kind === 'card') return false;
  return (file.preview_content_type ?? '').startsWith('image/') || (file.content_type ?? '').startsWith('image/');
}

/** The Markdown line for a file added through the notes panel. */
export function noteLineFor(
  file: Pick<NodeAttachment, 'name' | 'attachment_id' | 'preview_kind' | 'content_type'>,
): string {
  const name = (file.name || 'image').replaceAll(']', '\\]');
  const address = `${ATTACHMENT_SCHEME}${file.attachment_id}`;
  const picture = file.preview_kind === 'image' || (file.content_type ?? '').startsWith('image/');
  return picture ? `![${name}](${address})` : `[Attachment: ${name}](${address})`;
}

/** The known files a note refers to, each once, in the order of the text. */
export function referencedAttachments(text: string, known: ReadonlyMap<string, NodeAttachment>): NodeAttachment[] {
  const found = new Map<string, NodeAttachment>();
  for (const m of text.matchAll(REFERENCE)) {
    const id = m[1] as string;
    const file = known.get(id) ?? known.get(id.toLowerCase());
    if (file && !found.has(file.attachment_id)) found.set(file.attachment_id, file);
  }
  return [...found.values()];
}

/** The note without any line that refers to the file. */
export function removeReferenceLines(text: string, attachmentId: string): string {
  const needle = `${ATTACHMENT_SCHEME}${attachmentId}`;
  return text
    .split('\n')
    .filter((line) => !line.includes(needle))
    .join('\n');
}

/** Finds the file a reference means: by id, else by the label's name. */
export class AttachmentIndex {
  private readonly byId = new Map<string, NodeAttachment>();
  private readonly byName = new Map<string, NodeAttachment>();

  constructor(files: Iterable<NodeAttachment>) {
    for (const file of files) {
      this.byId.set(file.attachment_id, file);
      const name = (file.name ?? '').trim().toLowerCase();
      if (name === '') continue;
      const held = this.byName.get(name);
      // Among files of one name the latest upload wins.
      if (!held || (file.uploaded_at ?? '') > (held.uploaded_at ?? '')) this.byName.set(name, file);
    }
  }

  resolve(id: string, label: string): NodeAttachment | null {
    const direct = this.byId.get(id);
    if (direct) return direct;
    const name = label.replace(LABEL_PREFIX, '').trim().toLowerCase();
    return name === '' ? null : (this.byName.get(name) ?? null);
  }
}
