import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { MemoryRouter } from 'react-router-dom';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { accountSettingsApi, ApiError, authApi, type NotificationItem, type NotificationSettings } from '../api';
import { deriveAuthToken, deriveMasterKey } from '../crypto';
import { useAuthStore, useInterfaceStore, useModeStore } from '../shell';
import { SettingsDialog } from './SettingsDialog';
import type { SettingsTabId } from './settingsRules';

const PREFS: NotificationSettings = {
  inbox_enabled: true,
  email_enabled: false,
  push_enabled: false,
  desktop_enabled: false,
  digest_enabled: false,
  allow_preview_local_only: false,
  share_created: true,
  share_revoked: true,
  attachment_upload_failures: true,
  security_alerts: true,
  admin_messages: true,
  collaboration_mentions: false,
  quiet_hours_start: null,
  quiet_hours_end: null,
};

function openDialog(initialTab: SettingsTabId = 'account', onClose = vi.fn()) {
  render(
    <MemoryRouter>
      <SettingsDialog open initialTab={initialTab} onClose={onClose} />
    </MemoryRouter>,
  );
  return onClose;
}

const tabNames = () =>
  within(screen.getByRole('navigation', { name: 'Settings sections' }))
    .getAllByRole('button')
    .map((b) => b.textContent);

beforeEach(() => {
  useAuthStore.setState({ accessToken: 't', refreshToken: 'r', username: 'alice', sessionKeys: null });
  useModeStore.setState({ mode: 'server' } as never);
  vi.spyOn(authApi, 'getProfile').mockResolvedValue({ username: 'alice', first_name: 'A', email: '' });
  vi.spyOn(authApi, 'listUnlockMethods').mockResolvedValue([]);
});
afterEach(() => vi.restoreAllMocks());

describe('the settings dialog', () => {
  it('offers a local-mode user no service tabs and falls back to the account tab', () => {
    useModeStore.setState({ mode: 'local' } as never);
    openDialog('notifications');
    expect(tabNames()).toEqual(['Account', 'Appearance', 'Interface', "What's New", 'Help']);
    expect(screen.getByRole('heading', { level: 2 }).textContent).toBe('Account');
    expect(screen.queryByText('Profile')).toBeNull();
    expect(screen.getByText('Security')).toBeTruthy();
  });

  it('closes on Escape and on the overlay, not on a click inside', () => {
    const onClose = openDialog();
    fireEvent.click(screen.getByRole('dialog'));
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.keyDown(document, { key: 'Escape' });
    expect(onClose).toHaveBeenCalledTimes(1);
    fireEvent.click(screen.getByRole('dialog').parentElement as HTMLElement);
    expect(onClose).toHaveBeenCalledTimes(2);
  });

  it('deletes the account only after the exact user name and a password, sending the password proof', async () => {
    const salt = { argon2_salt: 'c2FsdHNhbHRzYWx0c2FsdA==', argon2_params: { m_cost: 65536, t_cost: 3, p_cost: 4 } };
    vi.spyOn(authApi, 'getSalt').mockResolvedValue(salt);
    const remove = vi.spyOn(authApi, 'deleteProfile').mockResolvedValue(undefined);
    const onClose = openDialog();
    const button = screen.getByRole('button', { name: 'Delete cloud account' });
    const field = screen.getByPlaceholderText('alice');
    for (const text of ['Alice', 'alic', 'alice!']) {
      fireEvent.change(field, { target: { value: text } });
      expect(button).toHaveProperty('disabled', true);
    }
    fireEvent.change(field, { target: { value: '  alice ' } });
    expect(button).toHaveProperty('disabled', true);
    fireEvent.change(await screen.findByLabelText('Your password'), { target: { value: 'pass word ' } });
    await act(async () => fireEvent.click(button));
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    // The token a sign-in with the typed password would send, password used exactly as typed.
    const expected = await deriveAuthToken(await deriveMasterKey('pass word ', salt.argon2_salt, salt.argon2_params));
    expect(authApi.getSalt).toHaveBeenCalledWith('alice');
    expect(remove).toHaveBeenCalledTimes(1);
    expect(remove).toHaveBeenCalledWith({ auth_token: expected });
    expect(useAuthStore.getState().accessToken).toBeNull();
  });

  it('asks an account that signs in with a provider for no password, and sends no password proof', async () => {
    vi.spyOn(authApi, 'getProfile').mockResolvedValue({ username: 'alice', has_password: false });
    const remove = vi.spyOn(authApi, 'deleteProfile').mockResolvedValue(undefined);
    const onClose = openDialog();
    await screen.findByText(/signs in with an identity provider/);
    expect(screen.queryByLabelText('Your password')).toBeNull();
    fireEvent.change(screen.getByPlaceholderText('alice'), { target: { value: 'alice' } });
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Delete cloud account' })));
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(remove).toHaveBeenCalledWith({});
  });

  it('keeps the account and shows the answer when the service refuses the proof', async () => {
    vi.spyOn(authApi, 'getSalt').mockResolvedValue({
      argon2_salt: 'c2FsdHNhbHRzYWx0c2FsdA==',
      argon2_params: { m_cost: 65536, t_cost: 3, p_cost: 4 },
    });
    vi.spyOn(authApi, 'deleteProfile').mockRejectedValue(new ApiError(403, 'The password is not correct'));
    const onClose = openDialog();
    fireEvent.change(screen.getByPlaceholderText('alice'), { target: { value: 'alice' } });
    fireEvent.change(await screen.findByLabelText('Your password'), { target: { value: 'wrong' } });
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Delete cloud account' })));
    expect(await screen.findByText('The password is not correct')).toBeTruthy();
    expect(onClose).not.toHaveBeenCalled();
    expect(useAuthStore.getState().accessToken).toBe('t');
    expect(screen.getByRole('button', { name: 'Delete cloud account' })).toHaveProperty('disabled', false);
  });

  it('saves the profile only with a valid e-mail and shows the saved line until the next keystroke', async () => {
    const update = vi.spyOn(authApi, 'updateProfile').mockImplementation(async (p) => ({ username: 'alice', ...p }));
    openDialog();
    const email = await screen.findByPlaceholderText('you@example.com');
    await waitFor(() => expect(screen.getByText('alice')).toBeTruthy());
    const save = screen.getAllByRole('button', { name: 'Save' })[0] as HTMLButtonElement;
    fireEvent.change(email, { target: { value: 'no-at-sign' } });
    expect(save.disabled).toBe(true);
    expect(screen.getByText('Enter a valid email address or leave it empty.')).toBeTruthy();
    fireEvent.change(email, { target: { value: ' a@b.c ' } });
    await act(async () => fireEvent.click(save));
    expect(update).toHaveBeenCalledWith({ first_name: 'A', last_name: '', email: 'a@b.c' });
    expect(screen.getByText('Profile saved.')).toBeTruthy();
    fireEvent.change(email, { target: { value: 'a@b.cd' } });
    expect(screen.queryByText('Profile saved.')).toBeNull();
  });

  it('reloads the preferences on a filter change, dropping unsaved ones; Mark all read needs a list', async () => {
    const getPrefs = vi.spyOn(accountSettingsApi, 'getNotificationSettings').mockResolvedValue(PREFS);
    const item: NotificationItem = {
      id: 'n1',
      event_type: 'share_created',
      category: 'sharing',
      object_label_safe: '',
      unread: true,
      created_at: 'not a time',
    };
    const list = vi
      .spyOn(accountSettingsApi, 'listNotifications')
      .mockImplementation(async (state) => (state === 'unread' ? [item] : []));
    openDialog('notifications');
    expect(await screen.findByText('Share Created', { selector: 'strong' })).toBeTruthy();
    const emailBox = screen.getByRole('checkbox', { name: /Email alerts/ });
    expect(screen.getByText('Share Created · Sharing · not a time')).toBeTruthy();
    fireEvent.click(emailBox);
    expect((emailBox as HTMLInputElement).checked).toBe(true);
    await act(async () => fireEvent.click(screen.getByRole('tab', { name: 'All' })));
    await waitFor(() => expect(list).toHaveBeenLastCalledWith('all', 8));
    await waitFor(() =>
      expect((screen.getByRole('checkbox', { name: /Email alerts/ }) as HTMLInputElement).checked).toBe(false),
    );
    expect(getPrefs).toHaveBeenCalledTimes(2);
    expect(screen.getByText('No pager items for this filter yet.')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Mark all read' })).toHaveProperty('disabled', true);
  });

  it('edits the synced defaults as a draft and saves exactly their eleven keys, never the labels', async () => {
    const stored = {
      locale: 'en',
      timezone: 'UTC',
      date_format: 'iso',
      accessibility_reduce_motion: false,
      sync_appearance_across_devices: false,
      default_share_expiry_days: 30,
      default_include_attachments_on_share: true,
      default_map_layout: 'mindmap',
      default_map_theme: 'system',
      default_export_format: 'duskfold',
      default_node_style_preset: '',
      user_labels_json: 'c2VhbGVk',
    };
    vi.spyOn(accountSettingsApi, 'getSettings').mockResolvedValue(stored);
    const update = vi
      .spyOn(accountSettingsApi, 'updateSettings')
      .mockImplementation(async (changes) => ({ ...stored, ...changes }));
    openDialog('appearance');
    const locale = (await screen.findByLabelText('Locale')) as HTMLInputElement;
    const section = locale.closest('section') as HTMLElement;
    const save = within(section).getByRole('button', { name: 'Save' });
    expect(save).toHaveProperty('disabled', true);

    // A change and its undoing leave nothing to save.
    const motion = within(section).getByRole('checkbox', { name: /Reduce motion/ });
    fireEvent.click(motion);
    expect(save).toHaveProperty('disabled', false);
    fireEvent.click(motion);
    expect(save).toHaveProperty('disabled', true);

    fireEvent.change(locale, { target: { value: 'de-AT' } });
    fireEvent.change(within(section).getByLabelText('Share expiry days'), { target: { value: '' } });
    fireEvent.change(within(section).getByLabelText('Default map layout'), { target: { value: 'outline' } });
    await act(async () => fireEvent.click(save));
    expect(update).toHaveBeenCalledTimes(1);
    const body = update.mock.calls[0]![0];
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
    expect(body).toMatchObject({ locale: 'de-AT', default_share_expiry_days: 1, default_map_layout: 'outline' });
    // The answer is the new saved copy.
    await waitFor(() => expect(save).toHaveProperty('disabled', true));
    expect(locale.value).toBe('de-AT');
  });

  it('turns both trays on when Large is chosen with both off, and Lean then takes them away again', () => {
    useInterfaceStore.setState({ densityPreset: 'standard', colourTrayEnabled: false, iconTrayEnabled: false });
    openDialog('interface');
    fireEvent.click(screen.getByRole('button', { name: /^Large/ }));
    expect(useInterfaceStore.getState()).toMatchObject({
      densityPreset: 'large',
      colourTrayEnabled: true,
      colourTrayPosition: 'right',
      iconTrayEnabled: true,
      iconTrayPosition: 'left',
    });
    fireEvent.click(screen.getByRole('button', { name: /^Lean/ }));
    expect(useInterfaceStore.getState()).toMatchObject({ colourTrayEnabled: false, iconTrayEnabled: false });
    expect(screen.queryByLabelText('Interface size')).toBeNull();
  });

  it('makes a keyboard scheme explicit even when it is the device default, and resets it', () => {
    useInterfaceStore.setState({ keyboardLayout: null });
    openDialog('interface');
    expect(screen.getByText(/Following this device's default/)).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: /^FreeMind/ }));
    expect(useInterfaceStore.getState().keyboardLayout).toBe('freemind');
    fireEvent.click(screen.getByRole('button', { name: 'Reset to device default' }));
    expect(useInterfaceStore.getState().keyboardLayout).toBeNull();
  });

  it('lists attached feedback files with their sizes in the whole form', () => {
    openDialog('help');
    const files = [
      new File(['x'.repeat(300)], 'note.txt', { type: 'text/plain' }),
      new File([new Uint8Array(3 * 1024 * 1024)], 'shot.png', { type: 'image/png' }),
    ];
    fireEvent.change(screen.getByTestId('feedback-files'), { target: { files } });
    expect(screen.getByText('note.txt · 300 B')).toBeTruthy();
    expect(screen.getByText('shot.png · 3 MB')).toBeTruthy();
  });
});
