import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { MemoryRouter } from 'react-router-dom';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { accountSettingsApi, authApi, type NotificationItem, type NotificationSettings } from '../api';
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

  it('deletes the account only after the exact user name, then closes and signs out', async () => {
    const remove = vi.spyOn(authApi, 'deleteProfile').mockResolvedValue(undefined);
    const onClose = openDialog();
    const button = screen.getByRole('button', { name: 'Delete cloud account' });
    const field = screen.getByPlaceholderText('alice');
    for (const text of ['Alice', 'alic', 'alice!']) {
      fireEvent.change(field, { target: { value: text } });
      expect(button).toHaveProperty('disabled', true);
    }
    fireEvent.change(field, { target: { value: '  alice ' } });
    await act(async () => fireEvent.click(button));
    expect(remove).toHaveBeenCalledTimes(1);
    expect(onClose).toHaveBeenCalled();
    expect(useAuthStore.getState().accessToken).toBeNull();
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

  it('turns both trays on when Large is chosen with both off, and Lean then turns nothing off', () => {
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
    expect(useInterfaceStore.getState()).toMatchObject({ colourTrayEnabled: true, iconTrayEnabled: true });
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
});
