// The Publish and Share exports tabs as the vault dialog will hold them, in
// both themes.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser } from 'playwright-core';
import { launchBrowser } from './harness/browser';
import { startFixtureServer } from './harness/fixtureServer';
import type { RunningServer } from './harness/staticServer';

let server: RunningServer;
let browser: Browser;
const shots = process.env.CBN_E2E_SHOTS;

beforeAll(async () => {
  [server, browser] = await Promise.all([startFixtureServer(), launchBrowser()]);
});

afterAll(async () => {
  await browser?.close();
  await server?.close();
});

describe('publish and share tabs', () => {
  it.each(['dark', 'light'])('show their controls in the %s theme', async (theme) => {
    const page = await browser.newPage({ viewport: { width: 1240, height: 1100 } });
    await page.goto(`${server.origin}/e2e/fixtures/tabs.html?theme=${theme}`);
    const publish = page.getByTestId('publish-tab');
    await publish.getByText('Publishing makes an unencrypted public copy').waitFor();
    expect(await publish.getByRole('button', { name: 'Publish' }).isDisabled()).toBe(true);
    await publish.getByRole('checkbox', { name: /I understand this map/ }).check();
    expect(await publish.getByRole('button', { name: 'Publish' }).isDisabled()).toBe(false);
    await publish.getByText('Include attached files (1)').waitFor();
    const share = page.getByTestId('share-tab');
    await share.getByText('Launch plan.cbnshare').waitFor();
    await share.getByRole('button', { name: 'Generate' }).click();
    const generated = await share.getByPlaceholder('At least 12 characters').inputValue();
    expect(generated).toMatch(/^[a-z2-9]{5}(-[a-z2-9]{5}){3}$/);
    expect(await share.getByPlaceholder('Repeat passphrase').inputValue()).toBe(generated);
    if (shots) await page.screenshot({ path: `${shots}/tabs-${theme}.png`, fullPage: true });
    await page.close();
  });
});
