import { describe, expect, it } from 'vitest';
import { stepLabel, targetSelector, TOUR_STEPS } from './tourSteps';

describe('tour step table', () => {
  it('has the eight steps in order with their page, target, title and button', () => {
    const rows = TOUR_STEPS.map((s, i) => [stepLabel(i), s.page, targetSelector(s.id), s.title, s.nextLabel]);
    expect(rows).toEqual([
      ['Step 1 of 8', 'lobby', '[data-tour="new-vault"]', 'Start here', 'Next'],
      ['Step 2 of 8', 'lobby', '[data-tour="import-vault"]', 'Or import a file', 'Got it'],
      ['Step 3 of 8', 'editor', '[data-tour="add-child"]', 'Add your first idea', 'Next'],
      ['Step 4 of 8', 'editor', '[data-tour="save"]', 'Save your changes', 'Next'],
      ['Step 5 of 8', 'lobby', '[data-tour="settings-gear"]', 'Your account settings', 'Next'],
      ['Step 6 of 8', 'lobby', '[data-tour="view-toggle"]', 'Grid or table', 'Next'],
      ['Step 7 of 8', 'lobby', '[data-tour="vault-actions"]', 'Manage a vault', 'Next'],
      ['Step 8 of 8', 'lobby', '[data-tour="vault-details"]', 'Customize a vault', "Got it, I'm done"],
    ]);
  });

  it('names the menu on phone-width screens and the icons elsewhere at step 7', () => {
    const step = TOUR_STEPS[6]!;
    expect(step.body(true)).toBe('Rename it, browse its version history, or delete it from this menu.');
    expect(step.body(false)).toBe('Rename it, browse its version history, or delete it from these icons.');
  });
});
