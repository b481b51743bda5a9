// Which preview a node file gets. No React.
export type PreviewKind = 'unsupported' | 'image' | 'pdf' | 'audio';

const AUDIO_EXTENSIONS = ['webm', 'm4a', 'mp3', 'ogg', 'wav', 'aac', 'flac', 'opus'];

const extensionOf = (name: string) => {
  const dot = name.lastIndexOf('.');
  return dot >= 0 ? name.slice(dot + 1).toLowerCase() : '';
};

/** PDF before audio before picture; anything else is saved instead of shown. */
export function classifyAttachment(contentType: string | null | undefined, name: string): PreviewKind {
  const type = (contentType ?? '').toLowerCase();
  if (type === 'application/pdf' || name.toLowerCase().endsWith('.pdf')) return 'pdf';
  if (type.startsWith('audio/') || AUDIO_EXTENSIONS.includes(extensionOf(name))) return 'audio';
  if (type.startsWith('image/')) return 'image';
  return 'unsupported';
}

export const PDF_TYPE = 'application/pdf';

/**
 * The blob a preview shows. A PDF is always typed as one, whatever its
 * record says, and only ever drawn as a PDF; the other kinds keep their
 * type but may only be a picture or audio.
 */
export function previewBlob(kind: Exclude<PreviewKind, 'unsupported'>, blob: Blob, contentType: string): Blob {
  if (kind === 'pdf') return new Blob([blob], { type: PDF_TYPE });
  const type = contentType.toLowerCase();
  const fits = kind === 'image' ? type.startsWith('image/') : type.startsWith('audio/');
  return fits && blob.type === contentType ? blob : new Blob([blob], { type: fits ? contentType : '' });
}
