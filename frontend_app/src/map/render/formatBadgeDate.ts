import { NO_DATE } from '../messages';

const two = (n: number) => String(n).padStart(2, '0');

/** "dd.mm.yy hh:mm" in local time, or a dash when unset or unreadable. */
export function formatBadgeDate(value: string | null | undefined): string {
  if (!value) return NO_DATE;
  const date = new Date(value);
  if (Number.isNaN(date.getTime())) return NO_DATE;
  return `${two(date.getDate())}.${two(date.getMonth() + 1)}.${two(date.getFullYear() % 100)} ${two(date.getHours())}:${two(date.getMinutes())}`;
}
