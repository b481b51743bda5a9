import { useEffect } from 'react';
import { useOnboardingTour } from '../../shell';
import { TourStep } from './TourStep';
import { stepLabel, targetSelector, TOUR_STEPS } from './tourSteps';

export interface LobbyTourState {
  /** Session keys are held and the vault list has loaded. */
  ready: boolean;
  vaultCount: number;
  phone: boolean;
  tableView: boolean;
}

/** The lobby's rules: start for a new user with no vaults; pass over steps this layout cannot show. */
export function useLobbyTourRules({ ready, vaultCount, phone, tableView }: LobbyTourState): void {
  const active = useOnboardingTour((s) => s.active);
  const completed = useOnboardingTour((s) => s.completed);
  const stepIndex = useOnboardingTour((s) => s.stepIndex);
  const start = useOnboardingTour((s) => s.start);
  const next = useOnboardingTour((s) => s.next);
  useEffect(() => {
    if (ready && vaultCount === 0 && !active && !completed) start();
  }, [ready, vaultCount, active, completed, start]);
  useEffect(() => {
    if (!active) return;
    if (stepIndex === 5 && phone) next();
    else if (stepIndex === 7 && tableView) next();
  }, [active, stepIndex, phone, tableView, next]);
}

/** Shows the tour's current step when it belongs to this page. */
export function PageTour({ page, phone = false }: { page: 'lobby' | 'editor'; phone?: boolean }) {
  const active = useOnboardingTour((s) => s.active);
  const stepIndex = useOnboardingTour((s) => s.stepIndex);
  const next = useOnboardingTour((s) => s.next);
  const skip = useOnboardingTour((s) => s.skip);
  const step = TOUR_STEPS[stepIndex];
  if (!active || !step || step.page !== page) return null;
  return (
    <TourStep
      key={step.id}
      targetSelector={targetSelector(step.id)}
      stepLabel={stepLabel(stepIndex)}
      title={step.title}
      body={step.body(phone)}
      nextLabel={step.nextLabel}
      onNext={next}
      onSkip={skip}
    />
  );
}
