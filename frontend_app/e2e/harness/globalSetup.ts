import type { TestProject } from 'vitest/node';
import { buildFixtures } from './fixtureBuild';

declare module 'vitest' {
  export interface ProvidedContext {
    /** The folder of the built fixture pages. */
    fixturesDir: string;
  }
}

export default async function setup(project: TestProject): Promise<() => void> {
  const built = await buildFixtures();
  project.provide('fixturesDir', built.dir);
  return built.remove;
}
