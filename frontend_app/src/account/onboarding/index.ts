export { PageTour, useLobbyTourRules, type LobbyTourState } from './PageTour';
export { TourStep, type TourStepProps } from './TourStep';
export { TOUR_STEPS, placeCard, stepLabel, targetSelector } from './tourSteps';
export { InstallAppButton } from './InstallAppButton';
export { LegalDocumentDialog, type LegalDocumentName } from './LegalDocumentDialog';
