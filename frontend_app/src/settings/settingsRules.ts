// Pure rules of the settings hub, kept apart from the views so they are tested alone.
import { AUTO_LOGOUT_MAX_MINUTES } from '../shell';

export type SettingsTabId = 'account' | 'notifications' | 'brand' | 'appearance' | 'interface' | 'changelog' | 'help';

export const SERVICE_ONLY_TABS: readonly SettingsTabId[] = ['notifications', 'brand'];

/** The tab a dialog opens at: a service-only tab falls back to the account tab. */
export function openingTab(initial: SettingsTabId, serviceAccount: boolean): SettingsTabId {
  return !serviceAccount && SERVICE_ONLY_TABS.includes(initial) ? 'account' : initial;
}

/** Auto-logout field text to minutes: empty is never; other numbers are cut and clamped; the rest is ignored. */
export function autoLogoutFromField(text: string): { set: true; minutes: number | null } | { set: false } {
  if (text.trim() === '') return { set: true, minutes: null };
  const value = Number(text);
  if (!Number.isFinite(value)) return { set: false };
  return { set: true, minutes: Math.min(AUTO_LOGOUT_MAX_MINUTES, Math.max(1, Math.trunc(value))) };
}

export const emailValid = (email: string) => email.trim() === '' || email.includes('@');

export function titleCaseWords(text: string): string {
  return text
    .split('_')
    .filter((part) => part !== '')
    .map((part) => part.charAt(0).toUpperCase() + part.slice(1))
    .join(' ');
}

export const FEEDBACK_FILE_LIMIT = 3;
export const FEEDBACK_FILE_BYTES = 5 * 1024 * 1024;

/** Adds chosen files in order up to the limit; a file over 5 MiB is skipped with its own message (the last one stays). */
export function takeFeedbackFiles(
  current: readonly File[],
  chosen: readonly File[],
): { files: File[]; message: string } {
  const files = [...current];
  let message = '';
  for (const file of chosen) {
    if (files.length >= FEEDBACK_FILE_LIMIT) {
      message = `You can attach up to ${FEEDBACK_FILE_LIMIT} files.`;
      break;
    }
    if (file.size > FEEDBACK_FILE_BYTES) {
      message = `"${file.name}" exceeds the 5MB limit.`;
      continue;
    }
    files.push(file);
  }
  return { files, message };
}

/** The page a message was sent from, as its route pattern (kept in the shell for the sign-in pages too). */
export { routePatternOf } from '../shell';

/** A release date (read as midnight UTC) in the reader's words, in UTC so no release shows a day early. */
export function releaseDateText(isoDate: string, locale?: string): string {
  const date = new Date(`${isoDate}T00:00:00Z`);
  if (Number.isNaN(date.getTime())) return isoDate;
  return date.toLocaleDateString(locale, { year: 'numeric', month: 'long', day: 'numeric', timeZone: 'UTC' });
}
