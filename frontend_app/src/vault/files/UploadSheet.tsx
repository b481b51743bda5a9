// The node attach sheet of the phone layout: camera, photo library, any
// file, or a voice note; files chosen go to the selected node encrypted.
import { Camera, ChevronRight, FolderOpen, Images, Mic, X } from 'lucide-react';
import { useRef, type ReactNode } from 'react';
import { ATTACH_SHEET_TEXTS as T } from './messages';
import './vaultFiles.css';

export interface UploadSheetProps {
  open: boolean;
  onClose: () => void;
  onFiles: (files: File[]) => void;
  onRecord: () => void;
}

function SheetOption({
  icon,
  texts: [title, text],
  run,
}: {
  icon: ReactNode;
  texts: readonly [string, string];
  run: () => void;
}) {
  return (
    <button type="button" className="mm-mobile-upload-option" onClick={run}>
      {icon}
      <span className="mm-mobile-upload-option__text">
        <strong>{title}</strong>
        <small>{text}</small>
      </span>
      <ChevronRight size={18} aria-hidden />
    </button>
  );
}

export function UploadSheet(props: UploadSheetProps) {
  const camera = useRef<HTMLInputElement>(null);
  const library = useRef<HTMLInputElement>(null);
  const any = useRef<HTMLInputElement>(null);
  if (!props.open) return null;

  const chosen = (event: React.ChangeEvent<HTMLInputElement>) => {
    const files = [...(event.target.files ?? [])];
    event.target.value = '';
    if (files.length === 0) return;
    props.onFiles(files);
    props.onClose();
  };

  return (
    <>
      <div className="mm-mobile-sheet-backdrop" onClick={props.onClose} />
      <div className="mm-mobile-upload-sheet" role="dialog" aria-modal="true" aria-label={T.label}>
        <div className="mm-mobile-sheet-handle" />
        <div className="mm-mobile-sheet-head">
          <h2>{T.title}</h2>
          <button type="button" className="vf-icon-btn" aria-label={T.close} title={T.close} onClick={props.onClose}>
            <X size={18} aria-hidden />
          </button>
        </div>
        <p className="mm-mobile-sheet-hint">{T.hint}</p>
        <SheetOption icon={<Camera size={20} aria-hidden />} texts={T.camera} run={() => camera.current?.click()} />
        <SheetOption icon={<Images size={20} aria-hidden />} texts={T.library} run={() => library.current?.click()} />
        <SheetOption icon={<FolderOpen size={20} aria-hidden />} texts={T.browse} run={() => any.current?.click()} />
        <SheetOption
          icon={<Mic size={20} aria-hidden />}
          texts={T.record}
          run={() => {
            props.onClose();
            props.onRecord();
          }}
        />
        <input
          ref={camera}
          type="file"
          accept="image/*,video/*"
          capture="environment"
          multiple
          hidden
          onChange={chosen}
        />
        <input ref={library} type="file" accept="image/*,video/*" multiple hidden onChange={chosen} />
        <input ref={any} type="file" multiple hidden onChange={chosen} />
      </div>
    </>
  );
}
