export interface SupportTopic {
  value: string;
  label: string;
  hint?: string;
}

/** The topics of a new message, in order; the first is the default. */
export const SUPPORT_TOPICS: readonly SupportTopic[] = Object.freeze([
  { value: 'support', label: 'Support', hint: 'Something is broken or you need help' },
  { value: 'sales', label: 'Sales', hint: 'Plans, invoices and team accounts' },
  { value: 'feedback', label: 'Feedback', hint: 'Ideas and product suggestions' },
]);

export const MESSAGE_SUBJECT_MAX = 160;
export const MESSAGE_BODY_MAX = 8000;
export const MESSAGE_PREVIEW_MAX = 140;
export const INBOX_POLL_MS = 60_000;
export const THREAD_LIST_LIMIT = 50;
export const ACTIVITY_LIST_LIMIT = 25;
