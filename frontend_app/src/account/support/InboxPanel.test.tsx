import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { accountSettingsApi, supportMessagesApi, type AdminPublicKey } from '../../api';
import { bytesToBase64, generateKeyPairs } from '../../crypto';
import { useAuthStore } from '../../shell';
import { InboxPanel } from './InboxPanel';
import { SUPPORT_TEXTS } from './messages';
import { SupportInbox } from './SupportInbox';
import { supportKeyFingerprint } from './supportKeyPin';

const user = generateKeyPairs();
const support = generateKeyPairs();
const supportRecord: AdminPublicKey = {
  configured: true,
  classical_public_key: bytesToBase64(support.classical.publicKey),
  pq_public_key: bytesToBase64(support.pq.publicKey),
};

beforeEach(() => {
  useAuthStore.setState({
    sessionKeys: {
      masterKey: new Uint8Array(32),
      classicalPrivKey: user.classical.privateKey,
      classicalPubKey: user.classical.publicKey,
      pqPrivKey: user.pq.secretKey,
      pqPubKey: user.pq.publicKey,
    },
  });
  vi.spyOn(supportMessagesApi, 'listThreads').mockResolvedValue([]);
});
afterEach(() => {
  vi.unstubAllEnvs();
  vi.restoreAllMocks();
  useAuthStore.setState({ sessionKeys: null });
});

async function writeMessage(subject: string, body: string) {
  fireEvent.click(await screen.findByText(SUPPORT_TEXTS.newMessage));
  fireEvent.change(screen.getByPlaceholderText(SUPPORT_TEXTS.subjectPlaceholder), { target: { value: subject } });
  fireEvent.change(screen.getByPlaceholderText(SUPPORT_TEXTS.bodyPlaceholder), { target: { value: body } });
  fireEvent.click(screen.getByText(SUPPORT_TEXTS.send));
}

describe('sending to support', () => {
  it('refuses to send when the service offers a key other than the pinned one', async () => {
    const other = generateKeyPairs();
    vi.stubEnv(
      'VITE_CBN_SUPPORT_KEY_FINGERPRINT',
      await supportKeyFingerprint({ classical: other.classical.publicKey, pq: other.pq.publicKey }),
    );
    vi.spyOn(supportMessagesApi, 'getAdminPublicKey').mockResolvedValue(supportRecord);
    const create = vi.spyOn(supportMessagesApi, 'createThread').mockResolvedValue(undefined);
    render(<InboxPanel onCountsChanged={vi.fn()} />);
    await writeMessage('Help', 'My map');
    expect(await screen.findByText(SUPPORT_TEXTS.errors.keyMismatch)).toBeTruthy();
    expect(create).not.toHaveBeenCalled();
    expect(screen.getByPlaceholderText(SUPPORT_TEXTS.subjectPlaceholder)).toHaveProperty('value', 'Help');
  });

  it('sends the trimmed texts sealed for the pinned key and claims end-to-end encryption', async () => {
    vi.stubEnv(
      'VITE_CBN_SUPPORT_KEY_FINGERPRINT',
      await supportKeyFingerprint({ classical: support.classical.publicKey, pq: support.pq.publicKey }),
    );
    vi.spyOn(supportMessagesApi, 'getAdminPublicKey').mockResolvedValue(supportRecord);
    const create = vi.spyOn(supportMessagesApi, 'createThread').mockResolvedValue(undefined);
    const counts = vi.fn();
    render(<InboxPanel onCountsChanged={counts} />);
    fireEvent.click(await screen.findByText(SUPPORT_TEXTS.newMessage));
    expect(screen.getByTestId('inbox-e2e-note').textContent).toContain(SUPPORT_TEXTS.e2eNoteBold);
    fireEvent.click(screen.getByText(SUPPORT_TEXTS.cancel));
    await writeMessage('  Help  ', '  My map  ');
    await waitFor(() => expect(create).toHaveBeenCalledTimes(1));
    const sent = create.mock.calls[0]![0];
    expect(sent.topic).toBe('support');
    expect(JSON.stringify(sent)).not.toContain('Help');
    expect(counts).toHaveBeenCalled();
  });

  it('fails with the unavailable message when the service has no support key', async () => {
    vi.spyOn(supportMessagesApi, 'getAdminPublicKey').mockResolvedValue({ ...supportRecord, configured: false });
    const create = vi.spyOn(supportMessagesApi, 'createThread').mockResolvedValue(undefined);
    render(<InboxPanel onCountsChanged={vi.fn()} />);
    await writeMessage('Help', 'Body');
    expect(await screen.findByText(SUPPORT_TEXTS.errors.unavailable)).toBeTruthy();
    expect(create).not.toHaveBeenCalled();
  });

  it('without a pinned key does not claim end-to-end encryption, and asks for both texts', async () => {
    render(<InboxPanel onCountsChanged={vi.fn()} />);
    fireEvent.click(await screen.findByText(SUPPORT_TEXTS.newMessage));
    const note = screen.getByTestId('inbox-e2e-note').textContent ?? '';
    expect(note).not.toContain('end-to-end');
    fireEvent.change(screen.getByPlaceholderText(SUPPORT_TEXTS.subjectPlaceholder), { target: { value: 'Only' } });
    fireEvent.click(screen.getByText(SUPPORT_TEXTS.send));
    expect(await screen.findByText(SUPPORT_TEXTS.errors.required)).toBeTruthy();
  });
});

describe('the bell', () => {
  it('shows the count with the exact number in its label, and nothing when disabled', async () => {
    const summary = vi.spyOn(accountSettingsApi, 'getSummary').mockResolvedValue({ total: 100 });
    const { unmount } = render(<SupportInbox enabled />);
    expect((await screen.findByTestId('inbox-badge')).textContent).toBe('99+');
    expect(screen.getByTestId('inbox-bell').getAttribute('aria-label')).toBe('Messages, 100 unread');
    unmount();
    summary.mockClear();
    const { container } = render(<SupportInbox enabled={false} />);
    expect(container.innerHTML).toBe('');
    expect(summary).not.toHaveBeenCalled();
  });
});
