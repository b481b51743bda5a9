import { ONBOARDING_STORE_KEY } from '../storageKeys';
import { createPersistedStore } from './persistedStore';

export { ONBOARDING_STORE_KEY };

export const ONBOARDING_STEPS = [
  'new-vault',
  'import-vault',
  'add-child',
  'save',
  'settings',
  'view-toggle',
  'vault-actions',
  'vault-details',
] as const;
export type OnboardingStep = (typeof ONBOARDING_STEPS)[number];

const LAST_STEP = ONBOARDING_STEPS.length - 1;

export interface OnboardingState {
  active: boolean;
  completed: boolean;
  stepIndex: number;
  start: () => void;
  next: () => void;
  /** Only moves forward, and only while the tour runs. */
  goToStep: (index: number) => void;
  skip: () => void;
}

export function createOnboardingStore() {
  return createPersistedStore<OnboardingState>({ key: ONBOARDING_STORE_KEY }, (set, get) => {
    const finish = () => set({ active: false, completed: true });
    return {
      active: false,
      completed: false,
      stepIndex: 0,
      start: () => set({ active: true, completed: false, stepIndex: 0 }),
      next: () => {
        const nextIndex = get().stepIndex + 1;
        if (nextIndex > LAST_STEP) finish();
        else set({ stepIndex: nextIndex });
      },
      goToStep: (index) => {
        const { active, stepIndex } = get();
        if (!active) return;
        if (index > LAST_STEP) finish();
        else if (index > stepIndex) set({ stepIndex: index });
      },
      skip: finish,
    };
  });
}

export const useOnboardingTour = createOnboardingStore();
