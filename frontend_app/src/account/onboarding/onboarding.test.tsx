import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useOnboardingTour } from '../../shell';
import { INSTALL_DISMISSED_KEY, InstallAppButton, isIosSafari } from './InstallAppButton';
import { LegalDocumentDialog, loadLegalDocument } from './LegalDocumentDialog';
import { PageTour, useLobbyTourRules, type LobbyTourState } from './PageTour';
import { TARGET_WAIT_MS, TourStep } from './TourStep';
import { placeCard } from './tourSteps';

beforeEach(() => {
  useOnboardingTour.setState({ active: false, completed: false, stepIndex: 0 });
  localStorage.clear();
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('tour card placement', () => {
  const rect = (top: number, left: number, width: number, height: number) => ({
    top,
    left,
    width,
    right: left + width,
    bottom: top + height,
  });
  it.each([
    ['below a target with room under it', rect(100, 400, 100, 30), { above: false, top: 140, left: 212 }],
    ['above a target near the bottom', rect(700, 400, 100, 30), { above: true, bottom: 690, left: 212 }],
    ['12 px inside the right edge', rect(100, 1250, 60, 30), { above: false, left: 1280 - 288 - 12 }],
    ['12 px inside the left edge', rect(100, 0, 60, 30), { above: false, left: 12 }],
  ])('%s', (_what, target, expected) => {
    expect(placeCard(target, 1280, 800)).toMatchObject(expected);
  });

  it('points the arrow at the target, at least 16 px from the card ends', () => {
    expect(placeCard(rect(100, 0, 20, 20), 1280, 800).arrowLeft).toBe(16);
    expect(placeCard(rect(100, 400, 100, 30), 1280, 800).arrowLeft).toBe(450 - 212);
  });
});

describe('tour steps', () => {
  it('ends the tour when its target never appears', () => {
    vi.useFakeTimers();
    const onSkip = vi.fn();
    render(
      <TourStep
        targetSelector="[data-tour=nowhere]"
        stepLabel="Step 1 of 8"
        title="t"
        body="b"
        onNext={vi.fn()}
        onSkip={onSkip}
      />,
    );
    act(() => vi.advanceTimersByTime(TARGET_WAIT_MS - 1));
    expect(onSkip).not.toHaveBeenCalled();
    act(() => vi.advanceTimersByTime(1));
    expect(onSkip).toHaveBeenCalledTimes(1);
  });

  it('rings a present target; Next advances and Escape ends the tour for good', async () => {
    useOnboardingTour.setState({ active: true, completed: false, stepIndex: 0 });
    render(
      <>
        <button data-tour="new-vault">New</button>
        <PageTour page="lobby" />
      </>,
    );
    await screen.findByRole('dialog', { name: 'Start here' });
    expect(screen.getByText('Step 1 of 8')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Next' }));
    expect(useOnboardingTour.getState().stepIndex).toBe(1);
    fireEvent.keyDown(document, { key: 'Escape' });
    expect(useOnboardingTour.getState()).toMatchObject({ active: false, completed: true });
  });

  it('follows its target when the page moves it without a resize or scroll', () => {
    vi.useFakeTimers();
    const target = document.createElement('button');
    target.dataset.tour = 'add-child';
    document.body.append(target);
    let top = 800;
    vi.spyOn(target, 'getBoundingClientRect').mockImplementation(
      () => ({ top, left: 100, right: 140, bottom: top + 40, width: 40, height: 40, x: 100, y: top }) as DOMRect,
    );
    try {
      render(
        <TourStep
          targetSelector="[data-tour=add-child]"
          stepLabel="Step 3 of 8"
          title="t"
          body="b"
          onNext={vi.fn()}
          onSkip={vi.fn()}
        />,
      );
      const ring = () => document.querySelector<HTMLElement>('.cbn-tour__ring')?.style.top;
      act(() => vi.advanceTimersByTime(50));
      expect(ring()).toBe('796px');
      // A bottom sheet opens under the bar and lifts it.
      top = 500;
      act(() => vi.advanceTimersByTime(50));
      expect(ring()).toBe('496px');
    } finally {
      target.remove();
    }
  });

  function Rules(props: LobbyTourState) {
    useLobbyTourRules(props);
    return null;
  }

  it.each([
    [
      'starts for a new user once the list has loaded empty',
      { ready: true, vaultCount: 0, phone: false, tableView: false },
      0,
      true,
    ],
    ['never starts for a user with vaults', { ready: true, vaultCount: 2, phone: false, tableView: false }, 0, false],
    ['waits for the list', { ready: false, vaultCount: 0, phone: false, tableView: false }, 0, false],
  ])('%s', (_what, props, _step, started) => {
    render(<Rules {...props} />);
    expect(useOnboardingTour.getState().active).toBe(started);
  });

  it.each([
    ['passes the view switch over on a phone', 5, { phone: true, tableView: false }, { stepIndex: 6, active: true }],
    [
      'ends at the last step in the table view',
      7,
      { phone: false, tableView: true },
      { active: false, completed: true },
    ],
  ])('%s', (_what, stepIndex, layout, expected) => {
    useOnboardingTour.setState({ active: true, completed: false, stepIndex });
    render(<Rules ready vaultCount={1} {...layout} />);
    expect(useOnboardingTour.getState()).toMatchObject(expected);
  });
});

describe('install button', () => {
  it('shows the browser prompt for a kept offer; declining hides it for good', async () => {
    const offer = Object.assign(new Event('beforeinstallprompt', { cancelable: true }), {
      prompt: vi.fn(async () => undefined),
      userChoice: Promise.resolve({ outcome: 'dismissed' as const }),
    });
    const { container } = render(<InstallAppButton />);
    act(() => {
      window.dispatchEvent(offer);
    });
    expect(offer.defaultPrevented).toBe(true);
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Install app' })));
    expect(offer.prompt).toHaveBeenCalled();
    expect(localStorage.getItem(INSTALL_DISMISSED_KEY)).toBe('1');
    expect(container.innerHTML).toBe('');
  });

  it('without an offer shows the hint for the browser at hand', () => {
    render(<InstallAppButton />);
    fireEvent.click(screen.getByRole('button', { name: 'Install app' }));
    expect(screen.getByText('If no prompt appears, use your browser menu and choose Install app.')).toBeTruthy();
    expect(isIosSafari('Mozilla/5.0 (iPhone; CPU iPhone OS 17_0) AppleWebKit Version/17.0 Mobile Safari/604.1')).toBe(
      true,
    );
    expect(isIosSafari('Mozilla/5.0 (iPhone) AppleWebKit CriOS/120 Mobile Safari/604.1')).toBe(false);
  });
});

describe('legal documents', () => {
  it('fails with the answer status and sanitises what it shows', async () => {
    const fetcher = vi.fn(async () => new Response('missing', { status: 404 }));
    await expect(loadLegalDocument('/TERMS.md', fetcher as never)).rejects.toThrow('Failed to load document (404)');
    const good = vi.fn(async () => new Response('# Title\n\n<img src=x onerror=alert(1)> *ok*'));
    const html = await loadLegalDocument('/TERMS.md', good as never);
    expect(html).toContain('<h1>Title</h1>');
    expect(html).not.toContain('onerror');
    expect(good).toHaveBeenCalledWith('/TERMS.md', { cache: 'no-store' });
  });

  it('shows the failure inside the open dialog', async () => {
    vi.spyOn(globalThis, 'fetch').mockResolvedValue(new Response('', { status: 503 }));
    render(<LegalDocumentDialog document="privacy" onClose={vi.fn()} />);
    expect(await screen.findByText('Failed to load document (503)')).toBeTruthy();
    expect(screen.getByRole('dialog', { name: 'Cobaltnest Privacy & GDPR Notice' })).toBeTruthy();
  });
});
