import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { feedbackApi } from '../../api';
import { FeedbackWidget } from './FeedbackWidget';

afterEach(() => {
  vi.restoreAllMocks();
});

describe('pre-sign-in feedback', () => {
  it('sends nothing for a blank message and no e-mail when the field is empty', async () => {
    const submit = vi.spyOn(feedbackApi, 'submit').mockResolvedValue(undefined);
    // A return path in the query names a vault; the page sent is the route alone.
    window.history.pushState({}, '', '/login?next=%2Fvaults%2Fsecret-id');
    render(<FeedbackWidget />);
    fireEvent.click(screen.getByRole('button', { name: 'Leave feedback' }));
    const text = screen.getByPlaceholderText("What's on your mind?");
    fireEvent.change(text, { target: { value: '   ' } });
    expect(screen.getByRole('button', { name: 'Send' })).toHaveProperty('disabled', true);
    fireEvent.change(text, { target: { value: ' love it ' } });
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Send' })));
    expect(submit).toHaveBeenCalledWith({
      message: 'love it',
      subject: 'App feedback (pre-login)',
      page_url: `${window.location.origin}/login`,
    });
    await waitFor(() => expect(screen.getByText('✓ Thank you — genuinely appreciated.')).toBeTruthy());
    window.history.pushState({}, '', '/');
  });
});
