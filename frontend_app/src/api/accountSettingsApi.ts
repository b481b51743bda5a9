import { pathSegment, queryValue } from './pathSegment';
import { apiClient } from './request';
import type { AccountSettings, NotificationItem, NotificationSettings, NotificationSummary } from './types';

const notification = (id: string, flag: 'read' | 'saved' | 'done') =>
  `/notifications/${pathSegment(id, 'notification id')}/${flag}`;

export const accountSettingsApi = {
  getSettings: () => apiClient.get<AccountSettings>('/auth/settings'),
  updateSettings: (changes: Partial<AccountSettings>) => apiClient.patch<AccountSettings>('/auth/settings', changes),

  getSummary: () => apiClient.get<NotificationSummary>('/notifications/summary'),
  listNotifications: (state = 'all', limit = 8) =>
    apiClient.get<NotificationItem[]>(`/notifications?state=${queryValue(state)}&limit=${queryValue(limit)}`),
  markNotificationRead: (id: string, value: boolean) => apiClient.patch<void>(notification(id, 'read'), { value }),
  markNotificationSaved: (id: string, value: boolean) => apiClient.patch<void>(notification(id, 'saved'), { value }),
  markNotificationDone: (id: string, value: boolean) => apiClient.patch<void>(notification(id, 'done'), { value }),
  markAllNotificationsRead: () => apiClient.post<void>('/notifications/mark-all-read', {}),
  getNotificationSettings: () => apiClient.get<NotificationSettings>('/notifications/settings'),
  updateNotificationSettings: (settings: NotificationSettings) =>
    apiClient.patch<NotificationSettings>('/notifications/settings', settings),
};
