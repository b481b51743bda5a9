import { existsSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, describe, expect, it } from 'vitest';

import { startService } from './service';

describe('startService', () => {
  const web = mkdtempSync(join(tmpdir(), 'cbn-web-'));
  writeFileSync(join(web, 'index.html'), '<!doctype html><title>harness</title>');
  afterAll(() => rmSync(web, { recursive: true, force: true }));

  it('serves the API and the web app on one origin and cleans up on stop', async () => {
    const service = await startService({ web, env: { CBN_ALLOW_ORIGIN: 'cbn://app' } });
    try {
      expect(service.origin).toMatch(/^http:\/\/127\.0\.0\.1:\d+$/);
      const salt = await fetch(`${service.origin}/api/auth/salt?username=someone`);
      expect(salt.status).toBe(200);
      expect(await salt.json()).toMatchObject({ argon2_params: { m_cost: 65536, t_cost: 3, p_cost: 4 } });

      const page = await fetch(`${service.origin}/vaults/abc`);
      expect(await page.text()).toContain('<title>harness</title>');

      const cors = await fetch(`${service.origin}/api/mindmaps`, { headers: { Origin: 'cbn://app' } });
      expect(cors.status).toBe(401);
      expect(cors.headers.get('access-control-allow-origin')).toBe('cbn://app');
      expect(existsSync(join(service.dataDir, 'cobaltnest.db'))).toBe(true);
    } finally {
      await service.stop();
    }
    expect(existsSync(service.dataDir)).toBe(false);
    await expect(fetch(`${service.origin}/api/auth/salt?username=x`)).rejects.toThrow();
  });
});
