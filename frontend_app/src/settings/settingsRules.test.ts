import { describe, expect, it } from 'vitest';
import { RELEASE_NOTES } from './releaseNotes';
import { autoLogoutFromField, openingTab, routePatternOf, takeFeedbackFiles, titleCaseWords } from './settingsRules';
import { expiryDaysFromField, syncedDefaultsBody } from './SyncedDefaultsSection';
import { notificationSaveBody } from './NotificationsTab';
import { overrideNote } from './InterfaceTab';

const file = (name: string, size: number) => new File([new Uint8Array(size)], name);

describe('settings rules', () => {
  it.each([
    ['notifications', true, 'notifications'],
    ['notifications', false, 'account'],
    ['brand', false, 'account'],
    ['appearance', false, 'appearance'],
  ] as const)('opening at %s for a service account=%s shows %s', (initial, service, shown) => {
    expect(openingTab(initial, service)).toBe(shown);
  });

  it.each([
    ['0', { set: true, minutes: 1 }],
    ['2000', { set: true, minutes: 1440 }],
    ['12.7', { set: true, minutes: 12 }],
    ['', { set: true, minutes: null }],
    ['  ', { set: true, minutes: null }],
    ['abc', { set: false }],
  ])('auto-logout field %j gives %o', (text, expected) => {
    expect(autoLogoutFromField(text)).toEqual(expected);
  });

  it.each([
    ['share_created', 'Share Created'],
    ['mindmap', 'Mindmap'],
    ['a__b', 'A B'],
  ])('title case of %s is %s', (text, expected) => expect(titleCaseWords(text)).toBe(expected));

  it('takes up to three files, skipping one over 5 MiB with its own message; the last message stays', () => {
    const four = [file('a.png', 10), file('b.png', 10), file('c.png', 10), file('d.png', 10)];
    expect(takeFeedbackFiles([], four)).toEqual({
      files: four.slice(0, 3),
      message: 'You can attach up to 3 files.',
    });
    const big = file('big.pdf', 6 * 1024 * 1024);
    const taken = takeFeedbackFiles([], [big, file('ok.txt', 5)]);
    expect(taken.files.map((f) => f.name)).toEqual(['ok.txt']);
    expect(taken.message).toBe('"big.pdf" exceeds the 5MB limit.');
  });

  it.each([
    ['/vaults/6f1c-secret-id', '/vaults/:id'],
    ['/boards/abc', '/boards/:id'],
    ['/shared/xyz', '/shared/:shareId'],
    ['/vaults', '/vaults'],
  ])('the feedback page of %s is sent as %s', (path, pattern) => expect(routePatternOf(path)).toBe(pattern));

  it('keeps the 25 releases newest first', () => {
    expect(RELEASE_NOTES).toHaveLength(25);
    expect(RELEASE_NOTES[0]).toMatchObject({ version: '0.6.15', date: '2026-11-08' });
    const dates = RELEASE_NOTES.map((r) => r.date);
    expect([...dates].sort().reverse()).toEqual(dates);
  });

  it('sends exactly the synced-default keys in order, never the lobby labels', () => {
    const body = syncedDefaultsBody({
      user_labels_json: '[]',
      locale: 'de',
      timezone: 'UTC',
      other: 1,
      default_share_expiry_days: 7,
    });
    expect(Object.keys(body)).toEqual([
      'locale',
      'timezone',
      'date_format',
      'accessibility_reduce_motion',
      'sync_appearance_across_devices',
      'default_share_expiry_days',
      'default_include_attachments_on_share',
      'default_map_layout',
      'default_map_theme',
      'default_export_format',
      'default_node_style_preset',
    ]);
    expect(body).not.toHaveProperty('user_labels_json');
    expect([expiryDaysFromField(''), expiryDaysFromField('0'), expiryDaysFromField('500')]).toEqual([1, 1, 500]);
  });

  it('sends every notification preference in its fixed order, quiet hours null when absent', () => {
    const prefs = {
      collaboration_mentions: true,
      admin_messages: false,
      security_alerts: true,
      attachment_upload_failures: true,
      share_revoked: false,
      share_created: true,
      allow_preview_local_only: false,
      digest_enabled: false,
      desktop_enabled: false,
      push_enabled: false,
      email_enabled: true,
      inbox_enabled: true,
    } as unknown as Parameters<typeof notificationSaveBody>[0];
    const body = notificationSaveBody(prefs);
    expect(Object.keys(body)).toEqual([
      'inbox_enabled',
      'email_enabled',
      'push_enabled',
      'desktop_enabled',
      'digest_enabled',
      'quiet_hours_start',
      'quiet_hours_end',
      'allow_preview_local_only',
      'share_created',
      'share_revoked',
      'attachment_upload_failures',
      'security_alerts',
      'admin_messages',
      'collaboration_mentions',
    ]);
    expect(body.quiet_hours_start).toBeNull();
  });

  it.each([
    ['lean', null, false, '(following lean default: off)'],
    ['large', null, true, '(following large default: on)'],
    ['large', true, true, '(set explicitly)'],
  ] as const)('override note for %s with %s', (preset, override, presetDefault, note) => {
    expect(overrideNote(preset, override, presetDefault)).toBe(note);
  });
});
