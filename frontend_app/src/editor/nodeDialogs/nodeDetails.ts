// The rules of the node detail dialogs, apart from their views: what a field
// adds, what a list shows, what a save stores.
import { linkScheme, isBlockedLink, visibleTextLines, type WebLink } from '../../map';
import { URL_TEXT, VAULT_LINK_TEXT } from './messages';

/** The dates a save stores: an empty field is null. */
export function datesToSave(start: string, end: string): { start: string | null; end: string | null } {
  return { start: start.trim() === '' ? null : start, end: end.trim() === '' ? null : end };
}

export type WebLinkDraft =
  | { ok: true; link: WebLink }
  /** Nothing to add yet (blank), or refused with a reason to show. */
  | { ok: false; error: string | null };

/** What "Add URL" adds for the two fields: both trimmed; a blank URL adds nothing, a blocked scheme is refused. */
export function webLinkDraft(url: string, label: string): WebLinkDraft {
  const address = url.trim();
  if (address === '') return { ok: false, error: null };
  if (isBlockedLink(address)) return { ok: false, error: URL_TEXT.blocked(linkScheme(address) ?? '') };
  return { ok: true, link: { url: address, label: label.trim() } };
}

export interface LibraryLabel {
  name: string;
  color: string;
}

export interface LabelAddition {
  name: string;
  /** The library lacks it: it joins with the chosen colour. */
  toLibrary: boolean;
  /** The node lacks it. */
  toNode: boolean;
}

/** What adding the typed text does: trimmed and lower-cased; null for blank text. */
export function labelAddition(
  text: string,
  library: readonly LibraryLabel[],
  nodeTags: readonly string[],
): LabelAddition | null {
  const name = text.trim().toLowerCase();
  if (name === '') return null;
  return {
    name,
    toLibrary: !library.some((l) => l.name === name),
    toNode: !nodeTags.includes(name),
  };
}

export interface VaultChoice {
  id: string;
  title: string;
}

/** The vaults the link dialog lists for a query, with the text shown when none is. */
export function vaultChoices(
  vaults: readonly VaultChoice[],
  currentId: string,
  query: string,
): { items: VaultChoice[]; empty: string | null } {
  const others = vaults.filter((v) => v.id !== currentId);
  const q = query.trim().toLowerCase();
  const items = others.filter((v) => v.title.toLowerCase().includes(q));
  if (items.length > 0) return { items, empty: null };
  return { items, empty: others.length === 0 ? VAULT_LINK_TEXT.noOthers : VAULT_LINK_TEXT.noMatch };
}

/** The node's first line that is drawn (attachment lines are not), or null. */
export function firstDisplayLine(text: string | null | undefined): string | null {
  const line = visibleTextLines(text ?? '').find((l) => l.trim() !== '');
  return line ? line.trim() : null;
}
