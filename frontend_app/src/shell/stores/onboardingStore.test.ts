import { beforeEach, describe, expect, it } from 'vitest';
import { createOnboardingStore, ONBOARDING_STEPS, type OnboardingState } from './onboardingStore';

beforeEach(() => localStorage.clear());

type Fields = Pick<OnboardingState, 'active' | 'completed' | 'stepIndex'>;
const running = (stepIndex: number): Fields => ({ active: true, completed: false, stepIndex });
const LAST = ONBOARDING_STEPS.length - 1;

describe('OnboardingTour', () => {
  it('has the eight steps in order', () => {
    expect(ONBOARDING_STEPS).toEqual([
      'new-vault',
      'import-vault',
      'add-child',
      'save',
      'settings',
      'view-toggle',
      'vault-actions',
      'vault-details',
    ]);
  });

  it.each<[string, Fields, (s: OnboardingState) => void, Fields]>([
    ['start restarts a finished tour', { active: false, completed: true, stepIndex: 5 }, (s) => s.start(), running(0)],
    ['next advances', running(2), (s) => s.next(), running(3)],
    [
      'next past the last step completes',
      running(LAST),
      (s) => s.next(),
      { active: false, completed: true, stepIndex: LAST },
    ],
    ['goToStep moves forward', running(1), (s) => s.goToStep(4), running(4)],
    ['goToStep to the same step does nothing', running(4), (s) => s.goToStep(4), running(4)],
    ['goToStep backwards does nothing', running(4), (s) => s.goToStep(2), running(4)],
    [
      'goToStep past the last step completes',
      running(3),
      (s) => s.goToStep(8),
      { active: false, completed: true, stepIndex: 3 },
    ],
    [
      'goToStep while inactive does nothing',
      { active: false, completed: false, stepIndex: 0 },
      (s) => s.goToStep(3),
      { active: false, completed: false, stepIndex: 0 },
    ],
    ['skip completes at once', running(2), (s) => s.skip(), { active: false, completed: true, stepIndex: 2 }],
  ])('%s', (_name, start, act, expected) => {
    const store = createOnboardingStore();
    store.setState(start);
    act(store.getState());
    const { active, completed, stepIndex } = store.getState();
    expect({ active, completed, stepIndex }).toEqual(expected);
  });

  it('survives a reload', () => {
    createOnboardingStore().getState().start();
    const again = createOnboardingStore();
    again.getState().next();
    expect(createOnboardingStore().getState()).toMatchObject(running(1));
  });
});
