import { fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import type { PublicationRecord } from '../../api';
import type { MapDocument } from '../../map';
import { PublishTab, type PublishTabProps } from './PublishTab';
import type { PublishDeps } from './publishMap';

const doc = { version: 'tree', root: { id: 'root', text: 'R', children: [] } } as unknown as MapDocument;
const record: PublicationRecord = {
  status: 'available',
  title: 'Plans',
  public_url: 'http://x/p/1',
  embed_url: 'http://x/embed/1',
  published_at: null,
  include_attachments: false,
  branding_mode: 'custom',
  attachment_count: 2,
  size_bytes: 2048,
};

function deps(): PublishDeps {
  return {
    publication: {
      create: vi.fn(async () => ({ upload_url: '/u' })),
      complete: vi.fn(async () => undefined),
      initAttachment: vi.fn(),
      completeAttachment: vi.fn(),
      unpublish: vi.fn(async () => undefined),
    },
    listAttachments: vi.fn(async () => []),
    getAttachmentDownload: vi.fn(),
    downloadUrl: vi.fn(),
    uploadPresigned: vi.fn(async () => 'v'),
    decryptAttachment: vi.fn(),
    sha256Hex: vi.fn(async () => 'h'),
    now: () => new Date(0),
  };
}

function mount(extra: Partial<PublishTabProps> = {}) {
  const props: PublishTabProps = {
    vaultId: 'v1',
    document: doc,
    titleField: 'Plans',
    savedTitle: null,
    attachments: [],
    publication: null,
    brand: { has_logo: false, tagline: null },
    masterKey: new Uint8Array(32),
    onReload: vi.fn(),
    onStatus: vi.fn(),
    deps: deps(),
    ...extra,
  };
  render(<PublishTab {...props} />);
  return props;
}

describe('Publish tab', () => {
  it('publishes only after consent, and custom branding needs a brand', async () => {
    const props = mount();
    const publish = screen.getByRole('button', { name: 'Publish' });
    expect(publish).toHaveProperty('disabled', true);
    expect(screen.getByRole('radio', { name: /My own logo and tagline/ })).toHaveProperty('disabled', true);
    screen.getByText('Set one in Settings → Brand first.');
    fireEvent.click(screen.getByRole('checkbox', { name: /I understand this map/ }));
    fireEvent.click(publish);
    await waitFor(() => expect(props.onStatus).toHaveBeenCalledWith('Map published', 3000));
    expect(props.onReload).toHaveBeenCalled();
  });

  it('shows a publication with its line, keeps its custom mode and confirms unpublishing', async () => {
    const props = mount({ publication: record });
    screen.getByText('Published · 2 KB · 2 files');
    expect(screen.getByRole('radio', { name: /My own logo and tagline/ })).toHaveProperty('checked', true);
    expect(screen.getByRole('checkbox', { name: /Include attached files/ })).toHaveProperty('checked', false);
    fireEvent.click(screen.getByRole('button', { name: 'Unpublish' }));
    fireEvent.click(within(await screen.findByRole('dialog')).getByRole('button', { name: 'Unpublish' }));
    await waitFor(() => expect(props.onStatus).toHaveBeenCalledWith('Map unpublished', 3000));
  });

  it('shows the error of a failed publish in the tab', async () => {
    const d = deps();
    d.publication.create = vi.fn(async () => {
      throw new Error('The file is larger than this server accepts');
    });
    mount({ deps: d, publication: record });
    fireEvent.click(screen.getByRole('button', { name: 'Republish — overwrites the public copy' }));
    await screen.findByText('The file is larger than this server accepts');
  });
});
