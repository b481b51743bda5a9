import { useState, type ReactNode } from 'react';
import { runCommand, type MapEditorSession } from '../../map';
import { useInterfaceStore } from '../../shell';
import { useUserLabels } from '../../vault/meta';
import { findEditorAction } from '../actions';
import type { EditorActionHandlers } from '../actions/editorKeyAction';
import { DateDialog } from './DateDialog';
import { LabelsDialog } from './LabelsDialog';
import { NEW_LABEL_COLOUR } from './messages';
import { firstDisplayLine, labelAddition, type VaultChoice } from './nodeDetails';
import { UrlDialog } from './UrlDialog';
import { VaultLinkDialog } from './VaultLinkDialog';

export interface NodeDialogsDeps {
  session: MapEditorSession;
  phone: boolean;
  vaultId: string;
  linkableVaults?: readonly VaultChoice[];
  linkableVaultsLoading?: boolean;
  /** Without it vault links are not offered. */
  onRequestLinkableVaults?: () => void;
  /** The editor's frame: the labels card is dragged inside it. */
  frame: () => HTMLElement | null;
}

export interface NodeDialogs {
  labelsOpen: boolean;
  webLinksOpen: boolean;
  vaultLinksOffered: boolean;
  handlers: EditorActionHandlers;
  /** Escape in the editor closes the labels dialog, pinned or not. */
  onEscape: () => void;
  dialogs: ReactNode;
}

/** A toolbar or menu button that flips a dialog, found by the label the action table gives it. */
function togglesOf(actionId: string): () => Array<Element | null> {
  const label = findEditorAction(actionId)?.surfaces?.toolbar?.label;
  return () => [
    label ? document.querySelector(`.mm-toolbar button[data-label="${label}"]`) : null,
    document.querySelector('.mm-overflow-menu'),
  ];
}
const labelToggles = togglesOf('node.labels');

/**
 * The date, web-link, labels and vault-link dialogs of the selected node.
 * Each change is one edit of the node as it is at that moment.
 */
export function useNodeDialogs(deps: NodeDialogsDeps): NodeDialogs {
  const { session } = deps;
  const [datesOpen, setDatesOpen] = useState(false);
  const [urlOpen, setUrlOpen] = useState(false);
  const [labelsOpen, setLabelsOpen] = useState(false);
  const [vaultLinkFor, setVaultLinkFor] = useState<string | null>(null);
  const [urlField, setUrlField] = useState('');
  const [labelField, setLabelField] = useState('');
  const [newColour, setNewColour] = useState(NEW_LABEL_COLOUR);
  const labelsPinned = useInterfaceStore((s) => s.labelsPinned);
  const labelsPos = useInterfaceStore((s) => s.labelsPos);
  const setLabelsPinned = useInterfaceStore((s) => s.setLabelsPinned);
  const setLabelsPos = useInterfaceStore((s) => s.setLabelsPos);
  const userLabels = useUserLabels();

  const selected = () => session.nodeById(session.selectedId);
  const node = selected();
  const linkNode = vaultLinkFor ? session.nodeById(vaultLinkFor) : null;
  const vaultLinksOffered = Boolean(deps.onRequestLinkableVaults);

  const setTags = (change: (tags: readonly string[]) => string[]) => {
    const current = selected();
    if (current) runCommand(session, 'setTags', current.id, change(current.tags ?? []));
  };

  const handlers: EditorActionHandlers = {
    toggleDates: () => setDatesOpen((open) => !open),
    toggleWebLinks: () => setUrlOpen((open) => !open),
    toggleLabels: () => setLabelsOpen((open) => !open),
  };
  if (vaultLinksOffered) {
    handlers.openVaultLink = () => {
      deps.onRequestLinkableVaults?.();
      setVaultLinkFor(session.selectedId);
    };
  }

  const dialogs = (
    <>
      <DateDialog
        open={datesOpen}
        startDate={node?.startDate ?? null}
        endDate={node?.endDate ?? null}
        onSave={(start, end) => void runCommand(session, 'setDates', session.selectedId, start, end)}
        onClose={() => setDatesOpen(false)}
      />
      <UrlDialog
        open={urlOpen}
        links={node?.urls ?? []}
        url={urlField}
        label={labelField}
        onUrlChange={setUrlField}
        onLabelChange={setLabelField}
        onAdd={(link) => void runCommand(session, 'addWebLink', session.selectedId, link)}
        onRemove={(index) => void runCommand(session, 'removeWebLink', session.selectedId, index)}
        onClose={() => setUrlOpen(false)}
      />
      <LabelsDialog
        open={labelsOpen}
        phone={deps.phone}
        line={firstDisplayLine(node?.text)}
        pinned={labelsPinned}
        onPinnedChange={setLabelsPinned}
        position={labelsPos}
        onPositionChange={setLabelsPos}
        area={deps.frame}
        toggles={labelToggles}
        onClose={() => setLabelsOpen(false)}
        tags={node?.tags ?? []}
        library={userLabels.labels}
        newColour={newColour}
        onNewColour={setNewColour}
        onAdd={(text) => {
          const addition = labelAddition(text, userLabels.labels, selected()?.tags ?? []);
          if (!addition) return;
          if (addition.toLibrary) userLabels.addLabel(addition.name, newColour);
          if (addition.toNode) setTags((tags) => [...tags, addition.name]);
        }}
        onRemoveTag={(name) => setTags((tags) => tags.filter((t) => t !== name))}
        onApply={(name) => setTags((tags) => (tags.includes(name) ? [...tags] : [...tags, name]))}
        onLibraryColour={userLabels.updateLabelColor}
        onLibraryRemove={userLabels.removeLabel}
      />
      <VaultLinkDialog
        open={vaultLinkFor !== null && linkNode !== null}
        currentVaultId={deps.vaultId}
        vaults={deps.linkableVaults ?? []}
        loading={Boolean(deps.linkableVaultsLoading)}
        linkedId={linkNode?.link?.id ?? null}
        onPick={(vault) => {
          if (vaultLinkFor) runCommand(session, 'setVaultLink', vaultLinkFor, vault);
        }}
        onRemove={() => {
          if (vaultLinkFor) runCommand(session, 'setVaultLink', vaultLinkFor, null);
        }}
        onClose={() => setVaultLinkFor(null)}
      />
    </>
  );

  return {
    labelsOpen,
    webLinksOpen: urlOpen,
    vaultLinksOffered,
    handlers,
    onEscape: () => setLabelsOpen(false),
    dialogs,
  };
}
