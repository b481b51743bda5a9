// The version, from the repository's one VERSION file, for the build configs.
import { readFileSync } from 'node:fs';

export const appVersion: string = readFileSync(new URL('../VERSION', import.meta.url), 'utf8').trim();
