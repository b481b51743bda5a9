import { fireEvent, render, screen, within } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { ConfirmDialog, type ConfirmDialogProps } from './ConfirmDialog';

function show(props: Partial<ConfirmDialogProps> = {}) {
  const onConfirm = vi.fn();
  const onClose = vi.fn();
  const view = render(
    <ConfirmDialog
      open
      title="Delete saved version"
      message="Gone for good?"
      onConfirm={onConfirm}
      onClose={onClose}
      {...props}
    />,
  );
  return { onConfirm, onClose, view };
}

describe('ConfirmDialog', () => {
  it('shows nothing while closed', () => {
    show({ open: false });
    expect(document.querySelector('.confirm-dialog')).toBeNull();
  });

  it('is a labelled modal dialog with default labels, focused on the harmless choice', () => {
    show();
    const dialog = screen.getByRole('dialog', { name: 'Delete saved version' });
    expect(dialog.getAttribute('aria-modal')).toBe('true');
    expect(dialog).toHaveProperty('textContent', expect.stringContaining('Permanent action'));
    expect(screen.getByRole('dialog', { description: 'Gone for good?' })).toBe(dialog);
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Cancel' }));
    expect(screen.getByRole('button', { name: 'Confirm' }).className).toBe('confirm-dialog__confirm');
  });

  it('confirms, cancels, and closes on Escape and on the backdrop but not inside the panel', () => {
    const { onConfirm, onClose } = show({ confirmLabel: 'Delete version', cancelLabel: 'Keep version', danger: true });
    fireEvent.click(screen.getByRole('button', { name: 'Delete version' }));
    expect(onConfirm).toHaveBeenCalledTimes(1);
    fireEvent.click(screen.getByRole('button', { name: 'Keep version' }));
    fireEvent.keyDown(screen.getByRole('dialog'), { key: 'Escape' });
    fireEvent.mouseDown(screen.getByRole('dialog'));
    expect(onClose).toHaveBeenCalledTimes(2);
    fireEvent.mouseDown(document.querySelector('.confirm-dialog')!);
    expect(onClose).toHaveBeenCalledTimes(3);
    expect(screen.getByRole('button', { name: 'Delete version' }).className).toContain(
      'confirm-dialog__confirm--danger',
    );
  });

  it('shows "Working..." and disables both buttons while busy', () => {
    const { onConfirm } = show({ busy: true, confirmLabel: 'Delete version' });
    const confirm = screen.getByRole('button', { name: 'Working...' }) as HTMLButtonElement;
    const cancel = screen.getByRole('button', { name: 'Cancel' }) as HTMLButtonElement;
    expect([confirm.disabled, cancel.disabled]).toEqual([true, true]);
    fireEvent.click(confirm);
    expect(onConfirm).not.toHaveBeenCalled();
  });

  it('keeps Tab inside the dialog and gives the focus back when it closes', () => {
    const outside = document.createElement('button');
    document.body.append(outside);
    outside.focus();
    const { view } = show();
    const [cancel, confirm] = within(screen.getByRole('dialog')).getAllByRole('button') as [HTMLElement, HTMLElement];
    confirm.focus();
    fireEvent.keyDown(confirm, { key: 'Tab' });
    expect(document.activeElement).toBe(cancel);
    fireEvent.keyDown(cancel, { key: 'Tab', shiftKey: true });
    expect(document.activeElement).toBe(confirm);
    view.rerender(<ConfirmDialog open={false} title="t" message="m" onConfirm={() => {}} onClose={() => {}} />);
    expect(document.activeElement).toBe(outside);
    outside.remove();
  });
});
