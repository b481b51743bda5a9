// Public face of the node detail dialogs: dates, web links, labels, vault link.
import './nodeDialogs.css';

export { DateDialog, type DateDialogProps } from './DateDialog';
export { UrlDialog, type UrlDialogProps } from './UrlDialog';
export { LabelsDialog, type LabelsDialogProps } from './LabelsDialog';
export { LabelEditor, type LabelEditorProps } from './LabelEditor';
export { VaultLinkDialog, type VaultLinkDialogProps } from './VaultLinkDialog';
export { useNodeDialogs, type NodeDialogs, type NodeDialogsDeps } from './useNodeDialogs';
export { datesToSave, firstDisplayLine, labelAddition, vaultChoices, webLinkDraft } from './nodeDetails';
export { DATE_TEXT, URL_TEXT, LABELS_TEXT, VAULT_LINK_TEXT, NEW_LABEL_COLOUR } from './messages';
