import { pathSegment, queryValue } from './pathSegment';
import { apiClient } from './request';
import type { AdminPublicKey, CreateThreadInput, MessageThread, MessageThreadDetail, ThreadMessage } from './types';

const thread = (id: string) => `/messages/${pathSegment(id, 'thread id')}`;

export const supportMessagesApi = {
  listThreads: (state = 'all', limit = 50) =>
    apiClient.get<MessageThread[]>(`/messages?state=${queryValue(state)}&limit=${queryValue(limit)}`),
  getThread: (id: string) => apiClient.get<MessageThreadDetail>(thread(id)),
  getAdminPublicKey: () => apiClient.get<AdminPublicKey>('/public/admin-key'),
  createThread: (input: CreateThreadInput) => apiClient.post<void>('/messages', input),
  reply: (id: string, bodyMd: string) => apiClient.post<ThreadMessage>(`${thread(id)}/replies`, { body_md: bodyMd }),
  deleteThread: (id: string) => apiClient.delete<void>(thread(id)),
};
