// Shared set-up for unit tests running under jsdom.
import { cleanup } from '@testing-library/react';
import { afterEach } from 'vitest';

// Rendered trees of one test must not leak into the next.
afterEach(() => cleanup());
