export const SSO_MESSAGES = {
  continueWith: (name: string) => `Continue with ${name}`,
  finishInBrowser: (name: string) => `Finish signing in with ${name} in your browser…`,
  divider: 'or with a password',
  browserOpened: 'Your browser should have opened. If it did not, open this link in any browser:',
  browserNotOpened: 'The browser could not be opened. Open this link in any browser:',
  linkLabel: 'Sign-in link',
  copy: 'Copy',
  copied: 'Copied',
  cancel: 'Cancel',
  notCompleted: 'That sign-in did not complete. Please try again.',
  signingIn: 'Signing you in…',
  backToSignIn: 'Back to sign in',
  // The callback did not come from a sign-in this browser started.
  foreignCallback: 'That sign-in was not started in this browser. Please try again.',
} as const;

export const ENROL_MESSAGES = {
  heading: 'Finish setting up',
  intro: 'You are signed in. One more step: choose a name, and a passphrase that will unlock your vaults.',
  warning:
    'Your vaults are encrypted in this browser, so your passphrase never reaches the server and cannot be reset by support. If you lose it, the vaults it protects are gone. Store it somewhere safe.',
  usernameLabel: 'Username',
  usernamePlaceholder: 'how you appear in Cobaltnest',
  passphraseLabel: 'Vault passphrase',
  passphrasePlaceholder: 'at least 12 characters',
  confirmLabel: 'Confirm passphrase',
  confirmPlaceholder: 'type it again',
  submit: 'Finish',
  busy: 'Setting up…',
  cancel: 'Cancel and sign out',
  usernameShort: 'Choose a username of at least 3 characters',
  usernameChars: 'Use letters, digits, dot, dash and underscore only',
  passphraseShort: 'Use a passphrase of at least 12 characters',
  mismatch: 'The two passphrases do not match',
  failed: 'Could not finish setting up your account',
} as const;
