import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { PictureSizesDialog } from './PictureSizesDialog';

afterEach(cleanup);

describe('PictureSizesDialog', () => {
  it.each<[string, [string, string, string], { S: number; M: number; L: number }]>([
    ['kept within bounds', ['10', '1000', '256'], { S: 32, M: 512, L: 256 }],
    ['an empty field counts as the minimum', ['', '130', '199.6'], { S: 32, M: 130, L: 200 }],
  ])('Done applies the fields %s', (_name, [s, m, l], applied) => {
    const onApply = vi.fn();
    const onClose = vi.fn();
    render(<PictureSizesDialog sizes={{ S: 64, M: 128, L: 256 }} onApply={onApply} onClose={onClose} />);
    fireEvent.change(screen.getByLabelText(/Small/), { target: { value: s } });
    fireEvent.change(screen.getByLabelText(/Medium/), { target: { value: m } });
    fireEvent.change(screen.getByLabelText(/Large/), { target: { value: l } });
    fireEvent.click(screen.getByRole('button', { name: 'Done' }));
    expect(onApply).toHaveBeenCalledWith(applied);
    expect(onClose).toHaveBeenCalled();
  });

  it('Defaults puts 64, 128 and 256 back into the fields', () => {
    const onApply = vi.fn();
    render(<PictureSizesDialog sizes={{ S: 40, M: 300, L: 500 }} onApply={onApply} onClose={() => {}} />);
    fireEvent.click(screen.getByRole('button', { name: 'Defaults' }));
    fireEvent.click(screen.getByRole('button', { name: 'Done' }));
    expect(onApply).toHaveBeenCalledWith({ S: 64, M: 128, L: 256 });
  });
});
