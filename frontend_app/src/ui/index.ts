// Shared interface pieces that many pages use.
export { ConfirmDialog, CONFIRM_DIALOG_TEXTS, type ConfirmDialogProps } from './ConfirmDialog';
export { LogoBanner, LogoWordmark, VaultLogo } from './brand/VaultLogo';
