import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, BrowserContext } from 'playwright-core';
import { launchBrowser } from './harness/browser';
import { serveStatic, type RunningServer } from './harness/staticServer';
import { distDir, headingText, pathOf, seedStorage, SIGNED_IN } from './shellHelpers';

let browser: Browser;
let server: RunningServer;
let context: BrowserContext;
// history.length of a page that went straight to a route, with no redirect.
let directHistoryLength: number;
beforeAll(async () => {
  server = await serveStatic(distDir);
  browser = await launchBrowser();
  // Routing is about the page alone; the worker has its own tests.
  context = await browser.newContext({ serviceWorkers: 'block' });
  const page = await context.newPage();
  await page.goto(server.origin + '/login');
  await headingText(page);
  directHistoryLength = await page.evaluate(() => history.length);
  await page.close();
});
afterAll(async () => {
  await context?.close();
  await browser?.close();
  await server?.close();
});

async function visit(path: string, seed: Record<string, unknown> = {}) {
  const page = await context.newPage();
  const scripts: string[] = [];
  page.on('request', (request) => {
    if (request.resourceType() === 'script') scripts.push(new URL(request.url()).pathname);
  });
  await seedStorage(page, seed);
  await page.goto(server.origin + path);
  const heading = await headingText(page);
  const result = {
    path: pathOf(page),
    heading,
    historyLength: await page.evaluate(() => history.length),
    scripts,
    page,
  };
  return result;
}

describe('routes in a browser', () => {
  it.each([
    ['/', {}, '/login', 'Sign in'],
    ['/app', {}, '/login', 'Sign in'],
    ['/vaults', {}, '/login', 'Sign in'],
    ['/boards/b1', {}, '/login', 'Sign in'],
    ['/no/such/page', {}, '/login', 'Sign in'],
    ['/p/abc/x', {}, '/login', 'Sign in'],
    ['/local-unlock', {}, '/login', 'Sign in'],
    ['/change-password', {}, '/login', 'Sign in'],
    ['/app', SIGNED_IN, '/vaults', 'Your Vaults'],
    ['/change-password', SIGNED_IN, '/vaults', 'Your Vaults'],
    ['/vaults/v1', SIGNED_IN, '/vaults/v1', 'Unlock Vault'],
    ['/projects', SIGNED_IN, '/projects', 'Project Management'],
    ['/projects/p1', SIGNED_IN, '/projects/p1', 'Project Management'],
    // The alias lobby has no guard of its own: without a session it sends the visitor to sign in.
    ['/mindmap', {}, '/login', 'Sign in'],
    ['/mindmap/vaults/v1', {}, '/mindmap/vaults/v1', 'Unlock Vault'],
    ['/register', {}, '/register', 'Create account'],
    ['/shared/s1', {}, '/shared/s1', 'Open encrypted vault export'],
  ])('%s (seed %o) ends at %s', async (path, seed, finalPath, heading) => {
    const result = await visit(path, seed);
    expect(result.path).toBe(finalPath);
    expect(result.heading).toBe(heading);
    // Redirects replace the entry: no history entry is added on the way.
    expect(result.historyLength).toBe(directHistoryLength);
    await result.page.close();
  });

  it('shows the project placeholder card', async () => {
    const { page } = await visit('/projects', SIGNED_IN);
    await page.waitForSelector('text=Projects');
    const body = await page.textContent('main');
    expect(body).toContain('This is a placeholder for project management features.');
    expect(body).toContain('You can add tasks, timelines and team collaboration here.');
    await page.close();
  });
});

describe('the public map page road', () => {
  it.each([
    ['/p/abc', 'page'],
    ['/p/abc/', 'page'],
    ['/embed/abc', 'embed'],
  ])('%s starts the public page alone', async (path, mode) => {
    const { page, path: finalPath, scripts } = await visit(path, SIGNED_IN);
    expect(finalPath).toBe(path);
    expect(await page.getAttribute('#root', 'data-public-page')).toBe(mode);
    expect(scripts.some((s) => /mountApp|LoginPage/.test(s))).toBe(false);
    // No store ran: nothing was written beyond the seed.
    expect(await page.evaluate(() => Object.keys(localStorage).sort())).toEqual(['cobaltnest-auth']);
    await page.close();
  });

  it('old preview-cache keys are removed by the application, not by the public page', async () => {
    const legacy = { 'duskfold-vault-preview-cache-v1': {}, 'duskfold-vault-preview-cache-v2': {} };
    const keys = (page: import('playwright-core').Page) => page.evaluate(() => Object.keys(localStorage).sort());
    const publicVisit = await visit('/p/abc', legacy);
    expect(await keys(publicVisit.page)).toEqual(Object.keys(legacy));
    await publicVisit.page.close();
    const appVisit = await visit('/login');
    expect(await keys(appVisit.page)).toEqual([]);
    await appVisit.page.close();
  });

  it('inside the running app, /p/:id shows the published-map route', async () => {
    const { page } = await visit('/login');
    await page.evaluate(() => {
      history.pushState(null, '', '/embed/xyz');
      dispatchEvent(new PopStateEvent('popstate'));
    });
    // No such publication here: the route's page says so.
    await page.getByRole('heading', { name: 'Map unavailable' }).waitFor();
    await page.close();
  });
});
