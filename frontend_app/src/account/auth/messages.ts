// Every text the sign-in, registration and unlock screens show.

export const USERNAME_MESSAGES = {
  required: 'Username is required',
  tooShort: 'Username must be at least 3 characters',
  tooLong: 'Username must be at most 64 characters',
  characters: 'Username may use letters, numbers, dots, dashes, and underscores only',
} as const;

export const LOGIN_MESSAGES = {
  heading: 'Sign in',
  usernameLabel: 'Username',
  usernamePlaceholder: 'your_username',
  passwordLabel: 'Password',
  passwordPlaceholder: '••••••••••••',
  passwordRequired: 'Password is required',
  submit: 'Sign in',
  busy: 'Deriving keys…',
  failed: 'Login failed',
  noAccount: 'No account?',
  createOne: 'Create one',
  legalLead: 'By using the hosted service, you acknowledge the',
  legalAnd: 'and',
} as const;

export const REGISTER_MESSAGES = {
  heading: 'Create account',
  lead: 'Your password derives the encryption key — it never leaves your device.',
  usernameLabel: 'Username',
  usernamePlaceholder: 'your_username',
  passwordLabel: 'Password',
  passwordPlaceholder: 'min. 12 characters',
  confirmLabel: 'Confirm password',
  confirmPlaceholder: '••••••••••••',
  passwordsRequired: 'Password and confirmation are required',
  mismatch: 'Passwords do not match',
  tooShort: 'Password must be at least 12 characters',
  termsRequired: 'You must accept the Terms of Service before creating an account',
  termsLead: 'I agree to the',
  termsMiddle: 'and acknowledge the',
  submit: 'Create account',
  busy: 'Generating keys…',
  failed: 'Registration failed',
  haveAccount: 'Already have an account?',
  signIn: 'Sign in',
  verificationRequired: 'Verification is required for hosted registration. Complete the challenge again and retry.',
  verificationExpired: 'Verification expired or could not be validated. Retry the challenge and submit again.',
  ssoNote: (provider: string) =>
    `You will still choose a vault passphrase — ${provider} proves who you are, it cannot encrypt your vaults.`,
  ssoNoteFallbackProvider: 'the provider',
} as const;

export const LEGAL_MESSAGES = {
  privacy: 'Privacy & GDPR Notice',
  terms: 'Terms of Service',
} as const;

export const CAPTCHA_MESSAGES = {
  heading: 'Verification',
  explanation:
    'This extra check helps block automated account creation abuse on the hosted app. If the challenge never completes in a strict privacy mode, allow this site and retry.',
  reload: 'Reload verification',
  stillLoading: 'Verification is still loading. Wait a moment or retry the challenge.',
  blocked:
    'Verification is blocked in this browser session. Retry the challenge. If strict tracking prevention is enabled, allow this site and reload.',
  incomplete: 'Please complete the verification check before creating an account.',
  complete: 'Verification complete.',
  expired: 'Verification expired. Please retry.',
  errorStatus:
    'Verification failed in this browser session. Retry the challenge. If strict tracking protection is enabled, allow this site and reload.',
  errorLine: 'Verification failed. Please try again.',
  timeout: 'Verification timed out. Retry the challenge and submit again.',
  unsupported:
    'This browser blocked the verification challenge. Relax strict tracking protection for this site and retry.',
  rendered: 'Complete the verification to continue.',
  loadFailedStatus:
    'Verification challenge could not be loaded. Retry the challenge. If the browser is using strict tracking prevention, allow this site and reload.',
  loadFailedLine: 'Failed to load verification challenge.',
  reset: 'Verification reset. Complete the challenge again.',
  scriptFailed: 'Failed to load Turnstile.',
  notBrowser: 'Turnstile is only available in the browser.',
} as const;

export const PASSWORD_INPUT_MESSAGES = {
  show: 'Show password',
  hide: 'Hide password',
} as const;

export const THEME_TOGGLE_MESSAGES = {
  light: 'Light',
  dark: 'Dark',
  toLight: 'Switch to light mode',
  toDark: 'Switch to dark mode',
} as const;

export const UNLOCK_MESSAGES = {
  unlocking: 'Unlocking…',
  heading: 'Unlock Vault',
  lead: 'Enter your passphrase to load session keys',
  passphraseFor: 'Passphrase for ',
  placeholder: 'Enter your passphrase',
  remember: 'Remember this device',
  rememberHint:
    'Skips this step next time on this browser. Anyone who can use this browser profile can then open your vaults, so leave it off on a shared machine. You can undo it under Settings → Account.',
  submit: 'Unlock',
  busy: 'Deriving keys…',
  required: 'Passphrase is required',
  wrong: 'Wrong passphrase',
  expired: 'Your session has expired — please sign in again',
  failed: 'Unlock failed',
  notRemembered: 'Unlocked, but this device could not be remembered.',
  notYou: 'Not you, or want to sign in another way?',
  signOut: 'Sign out',
} as const;

export const TRUSTED_DEVICES_MESSAGES = {
  intro:
    'Browsers that unlock without asking for your passphrase. Each holds its own key; the server stores only a copy of your master key encrypted under it, which it cannot read.',
  loading: 'Loading…',
  emptyLead: 'No remembered devices. Tick ',
  emptyEmphasis: 'Remember this device',
  emptyTail: ' on the unlock screen to add this one.',
  thisBrowser: 'this browser',
  deviceKind: 'Browser',
  added: 'Added ',
  lastUsed: ' · last used ',
  never: 'never',
  forget: 'Forget',
  forgetting: 'Forgetting…',
  loadFailed: 'Could not load the trusted devices.',
  forgetFailed: 'Could not forget that device.',
} as const;

// Refusals of service answers that no honest account produces.
export const PEER_CHECK_MESSAGES = {
  argon2Params:
    'The server asked for key-derivation settings outside the safe range. Sign-in was stopped to protect your password.',
  keyMismatch:
    "The server's public keys do not match your private keys. Sign-in was stopped so nothing is encrypted to a key you do not hold.",
} as const;

export const APP_VERSION_LABEL = 'APP v';
