export const BADGE = {
  encrypting: 'Encrypting dropped files…',
  addingPicture: 'Adding the picture…',
} as const;

/** The busy badges at the bottom right of the canvas. */
export function CanvasBadges({
  encryptingFiles,
  addingPicture,
}: {
  encryptingFiles?: boolean;
  addingPicture?: boolean;
}) {
  if (!encryptingFiles && !addingPicture) return null;
  return (
    <div className="mm-file-drop-badges" role="status" aria-live="polite">
      {encryptingFiles && <div className="mm-file-drop-badge">{BADGE.encrypting}</div>}
      {addingPicture && <div className="mm-file-drop-badge">{BADGE.addingPicture}</div>}
    </div>
  );
}
