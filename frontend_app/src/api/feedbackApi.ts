import { apiClient } from './request';
import type { FeedbackFields, PublicFeedbackInput } from './types';

function feedbackForm(fields: FeedbackFields, files: readonly File[]): FormData {
  const form = new FormData();
  if (fields.name) form.append('name', fields.name);
  if (fields.email) form.append('email', fields.email);
  if (fields.subject) form.append('subject', fields.subject);
  form.append('message', fields.message);
  if (fields.page_url) form.append('page_url', fields.page_url);
  for (const file of files) form.append('files', file, file.name);
  return form;
}

function withoutEmpty(input: PublicFeedbackInput): PublicFeedbackInput {
  const out: PublicFeedbackInput = { message: input.message };
  for (const key of ['name', 'subject', 'email', 'page_url', 'turnstile_token'] as const) {
    const value = input[key];
    if (value) out[key] = value;
  }
  return out;
}

export const feedbackApi = {
  submitAuthenticated: (fields: FeedbackFields, files: readonly File[] = []) =>
    apiClient.postForm<void>('/auth/feedback', feedbackForm(fields, files)),
  submit: (input: PublicFeedbackInput) => apiClient.post<void>('/public/marketing/feedback', withoutEmpty(input)),
};
