type SignOutHook = () => void;

const hooks: SignOutHook[] = [];

/** Registers work to run on sign-out; answers a function that removes it. */
export function onSignOut(hook: SignOutHook): () => void {
  hooks.push(hook);
  return () => {
    const at = hooks.indexOf(hook);
    if (at >= 0) hooks.splice(at, 1);
  };
}

/** Runs every hook in registration order; a failing hook does not stop the rest. */
export function runSignOutHooks(): void {
  for (const hook of [...hooks]) {
    try {
      hook();
    } catch (error) {
      console.error('Cobaltnest: a sign-out hook failed', error);
    }
  }
}
