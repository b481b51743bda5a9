export type ReleaseItemKind = 'feature' | 'improvement' | 'fix';

export interface ReleaseItem {
  kind: ReleaseItemKind;
  title: string;
  desc?: string;
}

export interface ReleaseNote {
  version: string;
  /** ISO calendar date. */
  date: string;
  highlights: string;
  items: ReleaseItem[];
}

const note = (version: string, date: string, highlights: string, items: ReleaseItem[]): ReleaseNote => ({
  version,
  date,
  highlights,
  items,
});

/** Newest first. */
export const RELEASE_NOTES: readonly ReleaseNote[] = [
  note('0.6.15', '2026-11-08', 'Decrypted previews and vault labels no longer stay on disk.', [
    { kind: 'fix', title: 'Vault previews stayed on disk', desc: 'Decrypted lobby pictures now live in memory only.' },
    { kind: 'fix', title: 'Vault colours and labels in local mode are encrypted at rest' },
  ]),
  note('0.6.14', '2026-11-05', 'Faster opening of large maps.', [
    { kind: 'improvement', title: 'Large maps open sooner', desc: 'Only the visible part is drawn at first.' },
  ]),
  note('0.6.13', '2026-11-04', 'Sign-in through your organisation.', [
    { kind: 'feature', title: 'Single sign-on', desc: 'Continue with an identity provider your service offers.' },
  ]),
  note('0.6.12', '2026-11-04', 'Steadier saving on slow connections.', [
    { kind: 'fix', title: 'A save interrupted by a lost connection is retried once it returns' },
  ]),
  note('0.6.11', '2026-11-02', 'Boards get pictures and PDFs.', [
    { kind: 'feature', title: 'Pictures and PDFs on boards' },
    { kind: 'improvement', title: 'Cards keep their size when moved between columns' },
  ]),
  note('0.6.9', '2026-10-07', 'Notes with a live preview.', [
    { kind: 'feature', title: 'Live-preview note editor', desc: 'Headings, lists and tasks render as you type.' },
  ]),
  note('0.6.6', '2026-09-28', 'Interchange with other mind-map programs.', [
    { kind: 'feature', title: 'FreeMind, Freeplane, WiseMapping and XMind files' },
  ]),
  note('0.6.5', '2026-09-15', 'Voice notes on nodes.', [{ kind: 'feature', title: 'Record a voice note onto a node' }]),
  note('0.6.3', '2026-09-15', 'Picture export.', [{ kind: 'feature', title: 'Export a map as PNG or PDF' }]),
  note('0.6.2', '2026-09-13', 'Smaller fixes after the big release.', [
    { kind: 'fix', title: 'The shortcuts panel remembers where it was pinned' },
  ]),
  note('0.6.1', '2026-09-13', 'Keyboard scheme choice.', [
    { kind: 'improvement', title: 'Choose the FreeMind or Mac key scheme in the interface settings' },
  ]),
  note('0.6.0', '2026-09-13', 'Post-quantum protection for every vault.', [
    { kind: 'feature', title: 'Hybrid X25519 and ML-KEM-768 vault keys' },
  ]),
  note('0.5.6', '2026-09-07', 'Density presets.', [{ kind: 'feature', title: 'Lean, standard and large toolbars' }]),
  note('0.5.5', '2026-09-05', 'Remembered devices.', [
    { kind: 'feature', title: 'Unlock on this device without the passphrase' },
  ]),
  note('0.5.3', '2026-09-02', 'Colour and icon trays.', [
    { kind: 'feature', title: 'Swatch and icon strips on the canvas' },
  ]),
  note('0.5.2', '2026-09-01', 'Version history fixes.', [
    { kind: 'fix', title: 'Restoring an older version no longer drops its files' },
  ]),
  note('0.5.1', '2026-09-01', 'Export fixes.', [{ kind: 'fix', title: 'Markdown export keeps dates exactly' }]),
  note('0.5.0', '2026-08-31', 'Encrypted share exports.', [
    { kind: 'feature', title: 'Share a copy of a map behind a passphrase' },
  ]),
  note('0.4.2', '2026-08-31', 'Publishing fixes.', [
    { kind: 'fix', title: 'Unpublished files stop being served at once' },
  ]),
  note('0.4.0', '2026-08-13', 'Publish a map read-only.', [{ kind: 'feature', title: 'Public, read-only map pages' }]),
  note('0.3.38', '2026-07-14', 'Attachment previews.', [
    { kind: 'improvement', title: 'Pictures and PDFs preview inside the files dialog' },
  ]),
  note('0.3.37', '2026-07-12', 'Offline saving.', [
    { kind: 'feature', title: 'Edits made offline are sent when the connection returns' },
  ]),
  note('0.3.36', '2026-07-12', 'Lobby labels.', [{ kind: 'feature', title: 'Label vaults and filter by label' }]),
  note('0.3.34', '2026-06-26', 'Desktop app.', [
    { kind: 'feature', title: 'Cobaltnest for Linux', desc: 'Vaults can live on this machine only.' },
  ]),
  note('0.3.31', '2026-05-20', 'First public release.', [
    {
      kind: 'feature',
      title: 'Encrypted mind maps',
      desc: 'Everything is encrypted on your device before it is stored.',
    },
  ]),
];

export const KIND_BADGES: Record<ReleaseItemKind, { text: string; colour: string; background: string }> = {
  feature: { text: 'New', colour: 'var(--tone-feature)', background: 'rgba(124,58,237,0.14)' },
  improvement: { text: 'Improved', colour: 'var(--tone-info)', background: 'rgba(56,189,248,0.14)' },
  fix: { text: 'Fixed', colour: 'var(--tone-success)', background: 'rgba(16,185,129,0.14)' },
};
