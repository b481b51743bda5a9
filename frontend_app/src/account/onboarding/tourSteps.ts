import type { OnboardingStep } from '../../shell';

export interface TourStepText {
  id: OnboardingStep;
  page: 'lobby' | 'editor';
  title: string;
  body: (phone: boolean) => string;
  nextLabel: string;
}

const step = (
  id: OnboardingStep,
  page: TourStepText['page'],
  title: string,
  body: string | ((phone: boolean) => string),
  nextLabel = 'Next',
): TourStepText => ({ id, page, title, body: typeof body === 'string' ? () => body : body, nextLabel });

/** The eight steps, in order; each rings the first element whose `data-tour` is its id. */
export const TOUR_STEPS: readonly TourStepText[] = [
  step('new-vault', 'lobby', 'Start here', 'Create a blank mind map or detective board.'),
  step(
    'import-vault',
    'lobby',
    'Or import a file',
    'Bring in Markdown, FreeMind, FreePlane, WiseMapping, or XMind files — everything is encrypted on your device first.',
    'Got it',
  ),
  step(
    'add-child',
    'editor',
    'Add your first idea',
    'Click here (or press Tab) to add a child node to the selected one.',
  ),
  step(
    'save',
    'editor',
    'Save your changes',
    "Edits aren't synced until you save — click here or press Ctrl+S. Head back to your vaults to continue the tour.",
  ),
  step(
    'settings',
    'lobby',
    'Your account settings',
    'Manage your profile, appearance, feedback, and the changelog from here.',
  ),
  step(
    'view-toggle',
    'lobby',
    'Grid or table',
    'Switch between a visual grid of vaults or a compact table — whichever fits your workflow.',
  ),
  step('vault-actions', 'lobby', 'Manage a vault', (phone) =>
    phone
      ? 'Rename it, browse its version history, or delete it from this menu.'
      : 'Rename it, browse its version history, or delete it from these icons.',
  ),
  step(
    'vault-details',
    'lobby',
    'Customize a vault',
    'Give it a card color, a private note, and color-coded labels to keep vaults organized.',
    "Got it, I'm done",
  ),
];

export const stepLabel = (index: number) => `Step ${index + 1} of ${TOUR_STEPS.length}`;

/** The lobby's data-tour value of the settings button differs from the step's name. */
export function targetSelector(id: OnboardingStep): string {
  return `[data-tour="${id === 'settings' ? 'settings-gear' : id}"]`;
}

export interface Rect {
  top: number;
  left: number;
  right: number;
  bottom: number;
  width: number;
}

export const CARD_WIDTH = 288;
const MARGIN = 12;
const GAP = 10;
const CARD_ROOM = 150;
const ARROW_INSET = 16;

export interface CardPlacement {
  above: boolean;
  /** Top edge when below; bottom edge measured from the window's top when above. */
  top?: number;
  bottom?: number;
  left: number;
  arrowLeft: number;
}

/** Where the card goes beside its target, kept inside the window. */
export function placeCard(target: Rect, windowWidth: number, windowHeight: number): CardPlacement {
  const above = target.bottom + GAP + CARD_ROOM > windowHeight;
  const left = Math.min(Math.max(MARGIN, target.right - CARD_WIDTH), windowWidth - CARD_WIDTH - MARGIN);
  const centre = target.left + target.width / 2;
  const arrowLeft = Math.min(Math.max(ARROW_INSET, centre - left), CARD_WIDTH - ARROW_INSET);
  return above
    ? { above, bottom: Math.max(MARGIN, target.top - GAP), left, arrowLeft }
    : { above, top: target.bottom + GAP, left, arrowLeft };
}
