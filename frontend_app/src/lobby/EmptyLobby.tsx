import { Network, Plus, Upload } from 'lucide-react';
import { LOBBY_TEXTS } from './messages';

/** An account without vaults: start one or bring one in. */
export function EmptyLobby(props: { noKeys: boolean; onCreateFirst: () => void; onImportExisting: () => void }) {
  return (
    <section className="cbn-empty">
      <div className="cbn-empty__art" aria-hidden>
        <Network size={40} />
      </div>
      <h2 className="cbn-empty__title">{LOBBY_TEXTS.empty}</h2>
      <p className="cbn-empty__text">
        Start a mind map from scratch, or bring one in from Markdown or a Cobaltnest file.
      </p>
      <div className="cbn-empty__actions">
        <button
          type="button"
          className="cbn-btn cbn-btn--primary"
          disabled={props.noKeys}
          onClick={props.onCreateFirst}
        >
          <Plus size={16} /> {LOBBY_TEXTS.createFirst}
        </button>
        <button
          type="button"
          className="cbn-btn cbn-btn--ghost"
          disabled={props.noKeys}
          onClick={props.onImportExisting}
        >
          <Upload size={16} /> {LOBBY_TEXTS.importExisting}
        </button>
      </div>
    </section>
  );
}
