import { render, screen } from '@testing-library/react';
import { MemoryRouter, Route, Routes } from 'react-router-dom';
import { afterEach, describe, expect, it } from 'vitest';
import { useAuthStore, useModeStore } from '../shell';
import BoardPage from './BoardPage';

afterEach(() => {
  useAuthStore.setState({ accessToken: null, refreshToken: null, username: null, sessionKeys: null });
});

describe('BoardPage without session keys', () => {
  it('asks for the passphrase, as after a reload of the board', async () => {
    useModeStore.setState({ mode: 'server' });
    useAuthStore.setState({ accessToken: 'token', refreshToken: 'refresh', username: 'ann', sessionKeys: null });
    render(
      <MemoryRouter initialEntries={['/boards/b1']}>
        <Routes>
          <Route path="/boards/:id" element={<BoardPage />} />
        </Routes>
      </MemoryRouter>,
    );
    expect(await screen.findByPlaceholderText('Enter your passphrase')).toBeTruthy();
    expect(screen.queryByText('Not authenticated')).toBeNull();
  });
});
