// The map's pixel sizes of the Small, Medium and Large picture classes.
import { useState } from 'react';
import { DEFAULT_IMAGE_SIZES, type ImageSizes } from '../../map';
import { PICTURE_TEXTS as T } from './messages';
import { clampImageSizes } from './pictureEdits';
import './pictures.css';

export interface PictureSizesDialogProps {
  sizes: ImageSizes;
  /** Receives the fields kept within bounds, then the dialog closes. */
  onApply: (sizes: ImageSizes) => void;
  onClose: () => void;
}

const ROWS: ReadonlyArray<readonly [keyof ImageSizes, string]> = [
  ['S', T.small],
  ['M', T.medium],
  ['L', T.large],
];

export function PictureSizesDialog({ sizes, onApply, onClose }: PictureSizesDialogProps) {
  const [fields, setFields] = useState<Record<keyof ImageSizes, string>>({
    S: String(sizes.S),
    M: String(sizes.M),
    L: String(sizes.L),
  });
  const done = () => {
    onApply(clampImageSizes({ S: Number(fields.S), M: Number(fields.M), L: Number(fields.L) }));
    onClose();
  };
  return (
    <div
      className="mm-picture-sizes"
      role="dialog"
      aria-label={T.sizesTitle}
      onKeyDown={(event) => {
        if (event.key === 'Escape') onClose();
        if (event.key === 'Enter') done();
        event.stopPropagation();
      }}
    >
      <h2 className="mm-picture-sizes__title">{T.sizesTitle}</h2>
      {ROWS.map(([key, label]) => (
        <label key={key} className="mm-picture-sizes__row">
          <span>{label}</span>
          <input
            type="number"
            min={32}
            max={512}
            step={8}
            value={fields[key]}
            onChange={(event) => setFields((f) => ({ ...f, [key]: event.target.value }))}
          />
          <span className="mm-picture-sizes__unit">{T.px}</span>
        </label>
      ))}
      <div className="mm-picture-sizes__actions">
        <button
          type="button"
          className="mm-btn"
          onClick={() =>
            setFields({
              S: String(DEFAULT_IMAGE_SIZES.S),
              M: String(DEFAULT_IMAGE_SIZES.M),
              L: String(DEFAULT_IMAGE_SIZES.L),
            })
          }
        >
          {T.defaults}
        </button>
        <button type="button" className="mm-btn mm-btn--primary" onClick={done}>
          {T.done}
        </button>
      </div>
    </div>
  );
}
