export type VaultFilesTab = 'attachments' | 'shares' | 'publish';

export const VAULT_FILES_TABS: readonly VaultFilesTab[] = ['attachments', 'shares', 'publish'];
