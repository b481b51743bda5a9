import { StrictMode, createRef } from 'react';
import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { newBoardDocument, type BoardDocument } from '../boardDocument';
import { fakeContext } from '../test/fakeContext';
import { BoardCanvas, type BoardCanvasHandle, type BoardCanvasProps } from './BoardCanvas';

let keydownListeners = 0;
beforeEach(() => {
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockImplementation(
    () => fakeContext().ctx as unknown as ReturnType<HTMLCanvasElement['getContext']>,
  );
  // Frames run at once, so what a change draws is drawn before the test looks.
  vi.spyOn(window, 'requestAnimationFrame').mockImplementation((cb) => {
    cb(0);
    return 0;
  });
  keydownListeners = 0;
  const add = window.addEventListener.bind(window);
  const remove = window.removeEventListener.bind(window);
  vi.spyOn(window, 'addEventListener').mockImplementation((type: string, ...rest: unknown[]) => {
    if (type === 'keydown') keydownListeners += 1;
    return (add as (...a: unknown[]) => void)(type, ...rest);
  });
  vi.spyOn(window, 'removeEventListener').mockImplementation((type: string, ...rest: unknown[]) => {
    if (type === 'keydown') keydownListeners -= 1;
    return (remove as (...a: unknown[]) => void)(type, ...rest);
  });
});
afterEach(() => vi.restoreAllMocks());

function props(overrides: Partial<BoardCanvasProps> = {}): BoardCanvasProps {
  return {
    title: 'Case',
    versionLabel: 'v1',
    data: newBoardDocument('Case'),
    isDirty: false,
    saving: false,
    saveMsg: null,
    error: null,
    resolvedImageSrcs: {},
    onPickImage: vi.fn(),
    onPickPdf: vi.fn(),
    onSave: vi.fn(),
    ...overrides,
  };
}

describe('the board editing view', () => {
  it('is built once under the development double mount, and leaves no key listener behind', () => {
    const onSave = vi.fn();
    const view = render(
      <StrictMode>
        <BoardCanvas {...props({ onSave })} />
      </StrictMode>,
    );
    expect(keydownListeners).toBe(1);
    // One key press is one change, not one per build.
    fireEvent.click(screen.getByTitle('Add card (C)'));
    expect(screen.getByTitle('Add card (C)').getAttribute('aria-pressed')).toBe('true');
    fireEvent.keyDown(window, { code: 'KeyV', key: 'v' });
    expect(screen.getByTitle('Select / move (V)').getAttribute('aria-pressed')).toBe('true');
    view.unmount();
    expect(keydownListeners).toBe(0);
  });

  it('says where an adding tool waits for its click, and stops saying so once the tool is put down', () => {
    render(<BoardCanvas {...props()} />);
    fireEvent.click(screen.getByTitle('Add image (I)'));
    expect(screen.getByRole('status').textContent).toBe(
      'Click an empty spot on the board to place the picture. Esc cancels.',
    );
    fireEvent.keyDown(window, { code: 'Escape', key: 'Escape' });
    expect(screen.queryByRole('status')).toBeNull();
  });

  it('opens at the saved view and hands on whole documents with that view and the background', () => {
    const onSave = vi.fn();
    const data: BoardDocument = { ...newBoardDocument('Case'), view: { panX: 12, panY: -7, zoom: 0.5 } };
    render(<BoardCanvas {...props({ data, onSave, isDirty: true })} />);
    expect(screen.getByTestId('board-zoom').textContent).toBe('50%');
    fireEvent.click(screen.getByText('Background'));
    fireEvent.click(screen.getByTitle('Chalkboard'));
    const doc = onSave.mock.calls.at(-1)![0] as BoardDocument;
    expect(doc).toMatchObject({
      version: 'board',
      view: { panX: 12, panY: -7, zoom: 0.5 },
      background: { type: 'texture', id: 'chalkboard' },
    });
    expect(doc.cards).toHaveLength(1);
    expect(screen.getByTitle('Background: Chalkboard')).toBeTruthy();
  });

  it.each([
    [{ isDirty: false, saving: false, saveMsg: null, error: null }, 'Saved', 'All saved', true],
    [{ isDirty: true, saving: false, saveMsg: null, error: null }, 'Save', 'Unsaved changes (Ctrl+S)', false],
    [{ isDirty: true, saving: true, saveMsg: null, error: null }, 'Saving…', 'Saving…', true],
    [{ isDirty: true, saving: false, saveMsg: null, error: 'Save failed' }, 'Save', 'Save failed', false],
    [{ isDirty: false, saving: false, saveMsg: 'Saved', error: null }, 'Saved', 'All saved', true],
  ])('shows the save state %o', (state, text, tip, disabled) => {
    render(<BoardCanvas {...props(state)} />);
    const button = screen.getByRole('button', { name: text });
    expect(button.getAttribute('title')).toBe(tip);
    expect((button as HTMLButtonElement).disabled).toBe(disabled);
  });

  it('tells the user when a picture cannot be stored, and adds nothing', async () => {
    const onSave = vi.fn();
    const failing = vi.fn().mockRejectedValue(new Error('Upload refused'));
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const ref = createRef<BoardCanvasHandle>();
    render(<BoardCanvas ref={ref} {...props({ onSave, onPickImage: failing })} />);
    fireEvent.contextMenu(screen.getByTestId('board-canvas'), { clientX: 300, clientY: 300 });
    const field = screen.getByTestId('board-image-field') as HTMLInputElement;
    vi.spyOn(field, 'click').mockImplementation(() => {});
    fireEvent.click(screen.getByRole('menuitem', { name: 'Add image…' }));
    await act(async () => {
      fireEvent.change(field, { target: { files: [new File(['x'], 'a.png', { type: 'image/png' })] } });
    });
    expect(failing).toHaveBeenCalledTimes(1);
    expect(screen.getByRole('alert').textContent).toBe('Image upload failed: Upload refused');
    expect(error).toHaveBeenCalledWith('Image upload failed', expect.any(Error));
    expect(onSave).not.toHaveBeenCalled();
  });
});
