export const ROTATION_MESSAGES = {
  currentRequired: 'Current password is required',
  newTooShort: (min: number) => `New password must be at least ${min} characters`,
  mustDiffer: 'New password must differ from the current password',
  mismatch: 'New passwords do not match',
  fetching: 'Fetching what needs re-encrypting…',
  verifying: (vaults: number, attachments: number) =>
    `Verifying the current password and re-encrypting ${vaults} title${vaults === 1 ? '' : 's'} and ${attachments} attachment key${attachments === 1 ? '' : 's'}…`,
  applying: 'Applying the change on the server…',
  loadingProfile: 'Loading profile…',
  noProfile: 'No active profile found — are you logged in?',
  loadingIndex: 'Loading vault index…',
  derivingLocal: 'Verifying current password and deriving new keys… (this takes a few seconds)',
  resealingLocal: (n: number) => `Re-encrypting ${n} vault title${n === 1 ? '' : 's'}…`,
  resealingLobby: 'Re-encrypting vault colours and labels…',
  wrongPassword: 'Current password is incorrect — please try again.',
  providerSignIn:
    'Your account signs in with an identity provider: sign in with it again, then change the passphrase within ten minutes. Nothing was changed.',
  nothingChanged: (message: string) => `Password change failed and nothing was changed: ${message}`,
  unknown:
    'The connection was lost and it could not be confirmed whether the change was applied. Sign out and try the NEW password first; if it is refused, the old one still applies.',
  done: 'Password changed. Titles, notes and attachment keys were all re-encrypted; other devices were signed out.',
  lobbyNotResealed: (message: string) =>
    `Your vault colours and labels could not be re-encrypted with the new password (${message}). Open the lobby and change a label to store them again.`,
  devicesForgotten: 'Remembered devices were forgotten with the old password.',
  rememberAgain: 'Remember this device',
  remembering: 'Remembering…',
  remembered: 'This device is remembered again.',
  notRemembered: 'This device could not be remembered. Tick “Remember this device” at the next unlock to try again.',
  changeAgain: 'Change again',
  committedTitle: 'Your password was changed.',
  committedLine:
    'The change reached the server, but this session could not pick it up. Sign in again with the new password.',
  signOutNow: 'Sign out now',
  introKeys:
    'Your private keys, every vault title and note, and the key of every attached file are re-encrypted with the new password. Vault contents are protected by your key-pair, which does not change, and no file is re-uploaded — only the key around it changes.',
  introDevices: 'Every other signed-in device will be signed out and will need the new password.',
  currentLabel: 'Current password',
  newLabel: (min: number) => `New password (min ${min} characters)`,
  repeatLabel: 'Repeat new password',
  submit: 'Change password',
  busy: 'Changing…',
  footnote: 'This cannot be undone. There is no recovery option without the new password.',
} as const;
