import { CryptoError } from './cryptoError';
import { randomBytes } from './randomBytes';

/** No i, l, o, 0 or 1: nothing a reader can confuse. */
export const SHARE_PASSPHRASE_ALPHABET = 'abcdefghjkmnpqrstuvwxyz23456789';

/** The shortest share passphrase the share dialogs accept. */
export const SHARE_PASSPHRASE_MIN_LENGTH = 12;

// Largest multiple of 31 not above 256: bytes from here up are skipped so
// that every character is equally likely.
const LIMIT = 248;

/** `groups` groups of `groupLength` random characters joined by "-". */
export function generateSharePassphrase(groups = 4, groupLength = 5): string {
  if (!Number.isInteger(groups) || !Number.isInteger(groupLength) || groups < 1 || groupLength < 1) {
    throw new CryptoError('invalid-input');
  }
  const wanted = groups * groupLength;
  const chars: string[] = [];
  while (chars.length < wanted) {
    const bytes = randomBytes(wanted);
    for (const b of bytes) {
      if (b >= LIMIT) continue;
      chars.push(SHARE_PASSPHRASE_ALPHABET[b % SHARE_PASSPHRASE_ALPHABET.length]!);
      if (chars.length === wanted) break;
    }
  }
  const out: string[] = [];
  for (let g = 0; g < groups; g++) out.push(chars.slice(g * groupLength, (g + 1) * groupLength).join(''));
  return out.join('-');
}
