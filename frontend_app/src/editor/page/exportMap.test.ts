import { describe, expect, it } from 'vitest';
import { blobBytes } from '../../exchange/saving';
import { exportFormats } from '../../exchange/formats';
import type { MapNode } from '../../map';
import { exportMap } from './exportMap';

describe('exportMap', () => {
  it('names the file from the map, the page title and the version, and writes the tree under the base name', async () => {
    const root: MapNode = { id: 'root', text: 'Q3', children: [{ id: 'a', text: 'a*b', children: [] }] };
    const md = exportFormats.find((f) => f.id === 'md')!;
    const saved: { name: string; text: string; type: string }[] = [];
    const outcome = await exportMap(
      { format: md, baseName: 'Q3: plan/draft', pageTitle: 'ignored', versionLabel: 'v12', root },
      async (blob, name) => {
        saved.push({ name, type: blob.type, text: new TextDecoder().decode(await blobBytes(blob)) });
        return { status: 'saved', path: `/tmp/${name}` };
      },
    );
    expect(outcome).toEqual({ status: 'saved', path: '/tmp/Q3- plan-draft-v12.md' });
    expect(saved).toEqual([
      { name: 'Q3- plan-draft-v12.md', type: 'text/markdown', text: '# Q3: plan/draft\n\n- Q3\n  - a\\*b' },
    ]);
  });
});
