import { inject } from 'vitest';
import { serveStatic, type RunningServer } from './staticServer';

/**
 * The built fixture pages on a free loopback port, at the addresses the dev
 * server gives them (/e2e/fixtures/<name>.html).
 */
export function startFixtureServer(headers: Record<string, string> = {}): Promise<RunningServer> {
  return serveStatic(inject('fixturesDir'), { singlePage: false, headers });
}
