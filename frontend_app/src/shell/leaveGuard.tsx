// Leaving a page with unsaved work asks first: in-app navigations through
// the router's blocker (or the page's own links), reloads and closing the tab
// through the browser's prompt. Every vault page uses this one guard.
import { useCallback, useContext, useEffect, useState, type ReactElement } from 'react';
import { UNSAFE_DataRouterContext, useBlocker, useNavigate } from 'react-router-dom';
import { ConfirmDialog } from '../ui';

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
  const blocker = useBlocker(
    ({ currentLocation, nextLocation }) => active && currentLocation.pathname !== nextLocation.pathname,
  );
  useEffect(() => {
    if (blocker.state === 'blocked')
      onBlocked(
        () => blocker.proceed(),
        () => blocker.reset(),
      );
  }, [blocker, onBlocked]);
  return null;
}

/** Whether the router itself holds navigations (and so asks before leaving). */
export function useRouterHoldsLeaving(): boolean {
  return useContext(UNSAFE_DataRouterContext) !== null;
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

/** A navigation held until the user confirms leaving unsaved work. */
interface HeldLeave {
  proceed: () => void;
  reset: () => void;
}

export interface LeaveConfirm {
  /** Goes to `path`, asking first while there is unsaved work. */
  leaveTo: (path: string) => void;
  /** A leave waits for the answer. */
  asking: boolean;
  /** For `LeaveBlocker`: the router held a navigation. */
  onBlocked: (proceed: () => void, reset: () => void) => void;
  confirm: () => void;
  cancel: () => void;
}

/**
 * The one question before leaving unsaved work. Under a data router its
 * blocker asks for every navigation, the page's own links included; asking
 * here as well would ask twice.
 */
export function useLeaveConfirm(unsaved: boolean): LeaveConfirm {
  const navigate = useNavigate();
  const routerAsks = useRouterHoldsLeaving();
  const [held, setHeld] = useState<HeldLeave | null>(null);
  const leaveTo = useCallback(
    (path: string) => {
      if (!unsaved || routerAsks) navigate(path);
      else setHeld({ proceed: () => navigate(path), reset: () => {} });
    },
    [unsaved, routerAsks, navigate],
  );
  const onBlocked = useCallback((proceed: () => void, reset: () => void) => setHeld({ proceed, reset }), []);
  const confirm = useCallback(() => {
    setHeld(null);
    held?.proceed();
  }, [held]);
  const cancel = useCallback(() => {
    held?.reset();
    setHeld(null);
  }, [held]);
  return { leaveTo, asking: held !== null, onBlocked, confirm, cancel };
}

/** The page's own words for the question before leaving. */
export interface LeaveTexts {
  title: string;
  message: string;
  confirm: string;
  cancel: string;
}

export interface LeaveGuard {
  /** Goes to `path`, asking first while there is unsaved work. */
  leaveTo: (path: string) => void;
  /** Rendered by the page: the question and the router's hold of navigations. */
  element: ReactElement;
}

/**
 * The whole guard of a page while `unsaved`: the browser's prompt, the
 * router's hold and the one question, in the page's words. `asksInApp`
 * narrows the in-app question to the leaves that would lose work (a page
 * that stores its owed save after leaving asks only when it cannot).
 */
export function useLeaveGuard(unsaved: boolean, texts: LeaveTexts, asksInApp: boolean = unsaved): LeaveGuard {
  useBeforeUnloadGuard(unsaved);
  const leave = useLeaveConfirm(asksInApp);
  const element = (
    <>
      <ConfirmDialog
        open={leave.asking}
        title={texts.title}
        message={texts.message}
        confirmLabel={texts.confirm}
        cancelLabel={texts.cancel}
        danger
        onConfirm={leave.confirm}
        onClose={leave.cancel}
      />
      <LeaveBlocker active={asksInApp} onBlocked={leave.onBlocked} />
    </>
  );
  return { leaveTo: leave.leaveTo, element };
}
