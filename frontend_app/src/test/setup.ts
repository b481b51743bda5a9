// Shared set-up for unit tests running under jsdom.
import { cleanup, configure } from '@testing-library/react';
import { afterEach } from 'vitest';

// findBy*/waitFor wait for what they look for; the test's own time-out is the
// only bound, since a lazily loaded page on a cold, busy machine takes seconds.
configure({ asyncUtilTimeout: 60_000 });

// Rendered trees of one test must not leak into the next.
afterEach(() => cleanup());
