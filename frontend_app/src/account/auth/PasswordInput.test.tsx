import { fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { PASSWORD_INPUT_MESSAGES } from './messages';
import { PasswordInput } from './PasswordInput';

describe('PasswordInput', () => {
  it('toggles between hidden and shown, keeping the value, and never submits', () => {
    let submits = 0;
    render(
      <form onSubmit={(e) => (e.preventDefault(), (submits += 1))}>
        <PasswordInput id="pw" defaultValue="s3cret" placeholder="pw" autoComplete="new-password" />
      </form>,
    );
    const input = screen.getByPlaceholderText('pw') as HTMLInputElement;
    expect(input.type).toBe('password');
    expect(input.autocomplete).toBe('new-password');

    const toggle = screen.getByRole('button', { name: PASSWORD_INPUT_MESSAGES.show });
    expect(toggle.getAttribute('aria-controls')).toBe('pw');
    expect(toggle.getAttribute('aria-pressed')).toBe('false');
    fireEvent.click(toggle);
    expect(input.type).toBe('text');
    expect(toggle.getAttribute('aria-pressed')).toBe('true');
    expect(toggle.getAttribute('title')).toBe(PASSWORD_INPUT_MESSAGES.hide);
    fireEvent.click(screen.getByRole('button', { name: PASSWORD_INPUT_MESSAGES.hide }));
    expect(input.type).toBe('password');
    expect(input.value).toBe('s3cret');
    expect(submits).toBe(0);
  });

  it('gives each field its own id when the caller sets none', () => {
    render(
      <>
        <PasswordInput placeholder="a" />
        <PasswordInput placeholder="b" />
      </>,
    );
    const [a, b] = screen.getAllByRole('button').map((button) => button.getAttribute('aria-controls'));
    expect(a).toBe((screen.getByPlaceholderText('a') as HTMLInputElement).id);
    expect(a).not.toBe(b);
  });
});
