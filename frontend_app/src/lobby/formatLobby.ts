const dateFormat = new Intl.DateTimeFormat(undefined, { month: 'short', day: 'numeric', year: 'numeric' });

export function formatLobbyDate(stamp: string): string {
  const date = new Date(stamp);
  return Number.isNaN(date.getTime()) ? '' : dateFormat.format(date);
}
