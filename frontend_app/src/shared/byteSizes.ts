// The two ways a byte size is shown. Whole: files, shares, publications and
// the public page. Decimal: version history, the lobby and its cards. Both
// read the same in every locale; a count that is not a number reads as 0.

const KIB = 1024;
const MIB = 1024 * 1024;

const count = (bytes: number) => (Number.isFinite(bytes) ? bytes : 0);

/** "512 B", "12 KB", "3 MB". */
export function wholeByteSize(bytes: number): string {
  const n = count(bytes);
  if (n < KIB) return `${n} B`;
  if (n < MIB) return `${Math.round(n / KIB)} KB`;
  return `${Math.round(n / MIB)} MB`;
}

/** "512 B", "1.5 KB", "3.00 MB". */
export function decimalByteSize(bytes: number): string {
  const n = count(bytes);
  if (n < KIB) return `${n} B`;
  if (n < MIB) return `${(n / KIB).toFixed(1)} KB`;
  return `${(n / MIB).toFixed(2)} MB`;
}
