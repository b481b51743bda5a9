import { useContext, useEffect } from 'react';
import { UNSAFE_DataRouterContext, useBlocker } from 'react-router-dom';

/** Asks the browser to confirm closing or reloading the tab while `active`. */
export function useBeforeUnloadGuard(active: boolean): void {
  useEffect(() => {
    if (!active) return;
    const onBeforeUnload = (event: BeforeUnloadEvent) => {
      event.preventDefault();
      // Older engines need a return value to show their prompt.
      event.returnValue = '';
    };
    window.addEventListener('beforeunload', onBeforeUnload);
    return () => window.removeEventListener('beforeunload', onBeforeUnload);
  }, [active]);
}

export interface LeaveBlockerProps {
  active: boolean;
  /** Called with a proceed and a reset function when a navigation is held. */
  onBlocked: (proceed: () => void, reset: () => void) => void;
}

function DataRouterBlocker({ active, onBlocked }: LeaveBlockerProps) {
  const blocker = useBlocker(({ currentLocation, nextLocation }) => active && currentLocation.pathname !== nextLocation.pathname);
  useEffect(() => {
    if (blocker.state === 'blocked') onBlocked(() => blocker.proceed(), () => blocker.reset());
  }, [blocker, onBlocked]);
  return null;
}

/**
 * Holds in-app navigations away from the page while `active`. Router
 * blocking needs a data router; under a plain one the page guards its own
 * links instead (and the browser prompt covers reloads and closing).
 */
export function LeaveBlocker(props: LeaveBlockerProps) {
  const dataRouter = useContext(UNSAFE_DataRouterContext);
  return dataRouter ? <DataRouterBlocker {...props} /> : null;
}
