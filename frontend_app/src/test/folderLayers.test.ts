// Keeps the folder layering of README.md honest: imports run only down the
// layers, and another folder is reached only through its index.ts, apart
// from the few imports listed in REACH_PAST_INDEX with their reason.
import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join, posix, relative, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';

// Bottom to top. A folder may import the folders of lower levels; folders of
// one level import none of one another (apart from PEER_IMPORTS). A group
// (`vault/`, ...) keeps its members together in the order.
const LEVELS: readonly (readonly string[])[] = [
  ['env.d.ts', 'test', 'styles'],
  ['shared'],
  ['links'],
  ['desktop'],
  ['ui'],
  ['map'],
  ['crypto'],
  ['api'],
  ['shell'],
  ['exchange/saving'],
  ['exchange/formats'],
  ['exchange/mapPicture'],
  ['vault/backends'],
  ['vault/roads'],
  ['vault/attachments'],
  ['vault/meta'],
  ['vault/versions'],
  ['vault/files'],
  ['nodes/voice'],
  ['nodes/notes'],
  ['nodes/pictures'],
  ['account/onboarding'],
  ['account/auth'],
  ['account/support'],
  ['sharing/public'],
  ['sharing/publishing'],
  ['sharing/shares'],
  ['settings'],
  ['boards', 'editor', 'lobby'],
  ['app'],
  ['main.tsx'],
];

// The lobby opens boards.
const PEER_IMPORTS: readonly (readonly [string, string])[] = [['lobby', 'boards']];

interface Reach {
  /** The importing file, or a folder for all files in it. */
  from: string;
  /** The imported module, without its extension. */
  to: readonly string[];
  /** Only as `import()` (and a test's `vi.mock` of the same module). */
  lazyOnly?: boolean;
}

const REACH_PAST_INDEX: readonly Reach[] = [
  // The entry: it picks the public page or the app; each is a chunk of its own.
  {
    from: 'main.tsx',
    to: ['app/entryRoad', 'app/firstPage', 'app/mountApp', 'shell/earlyTheme', 'sharing/public/publicEntry'],
  },
  { from: 'app/entryRoad.test.ts', to: ['sharing/public/publicEntry'] },
  // Each page is a chunk of its own, fetched when its route first shows.
  {
    from: 'app',
    lazyOnly: true,
    to: [
      'account/auth/ChangePasswordPage',
      'account/auth/LoginPage',
      'account/auth/RegisterPage',
      'account/auth/sso/FederatedEnrolPage',
      'account/auth/sso/OidcCallbackPage',
      'boards/BoardPage',
      'editor/EditorPage',
      'lobby/VaultsPage',
      'sharing/public/PublishedMapRoute',
      'sharing/shares/SharedVaultPage',
    ],
  },
  // Loaded with the entry: the shell's index would bring its stores onto
  // the public page's start-up path.
  { from: 'app/firstPage.ts', to: ['shell/browserStorage', 'shell/platform', 'shell/storageKeys'] },
  // The desktop index brings the host's command table along; the entry and
  // the public page need the check alone.
  { from: 'shell/platform.ts', to: ['desktop/isDesktopShell'] },
  { from: 'api/origin.ts', to: ['desktop/isDesktopShell'] },
  // The public page reads without the service client.
  { from: 'sharing/public/publicFetch.ts', to: ['api/origin'] },
  // The crypto index would bring the ciphers onto the sign-in page's start-up path.
  { from: 'account/auth/sso', to: ['crypto/encoding', 'crypto/randomBytes'] },
];

const isTest = (file: string) => /\.test\.tsx?$/.test(file);
// A test may use another folder's fakes and fixtures (its testing/ or test/ folder).
const isTestSupport = (path: string) => /\/(testing|test)\//.test(path);

// Module paths in a file: static and type imports, re-exports, side-effect
// and CSS imports, import(), vi.mock and friends, and module-relative URLs
// (workers).
const SPECIFIER =
  /\b(?:from\s*|import\s*(?=['"])|(import)\s*\(\s*|vi\.(?:mock|doMock|unmock|importActual)\s*(?:<[^>]*>)?\s*\(\s*|new URL\(\s*|@import\s+(?:url\()?)(['"])([^'"]+)\2/g;

interface Found {
  file: string;
  spec: string;
  problem: string;
}

const LEVEL_OF = new Map<string, number>(LEVELS.flatMap((level, i) => level.map((unit) => [unit, i] as const)));
const UNITS = [...LEVEL_OF.keys()].sort((a, b) => b.length - a.length);

/** The folder (layer) a source path belongs to, or null when no layer holds it. */
function unitOf(path: string): string | null {
  return UNITS.find((u) => path === u || path.startsWith(u + '/')) ?? null;
}

const EXTENSIONS = ['', '.ts', '.tsx', '.d.ts', '.css', '/index.ts', '/index.tsx'];

/**
 * What the imports of `files` (paths relative to src/, with their text)
 * break, and which listed reasons (`from -> to`) they use.
 */
function checkImports(files: ReadonlyMap<string, string>): { found: Found[]; used: Set<string> } {
  const found: Found[] = [];
  const used = new Set<string>();
  const resolve = (from: string, spec: string): string | null => {
    const base = posix.normalize(posix.join(posix.dirname(from), spec.replace(/[?#].*$/, '')));
    return EXTENSIONS.map((e) => base + e).find((p) => files.has(p)) ?? null;
  };
  for (const [file, text] of files) {
    const unit = unitOf(file);
    if (unit === null) {
      found.push({ file, spec: '', problem: 'folder not in the layer table' });
      continue;
    }
    for (const match of text.matchAll(SPECIFIER)) {
      const [, dynamicImport, , spec] = match as unknown as [string, string | undefined, string, string];
      if (!spec.startsWith('.')) continue;
      const target = resolve(file, spec);
      if (target === null) continue; // not a source file (an asset, or the web app's public/)
      const to = unitOf(target);
      if (to === null || to === unit) continue;
      const from = LEVEL_OF.get(unit)!;
      const level = LEVEL_OF.get(to)!;
      const peer = PEER_IMPORTS.some(([a, b]) => a === unit && b === to);
      if (level > from || (level === from && !peer)) {
        found.push({ file, spec, problem: `${unit} imports ${to}, which is not below it` });
      }
      const rest = target.slice(to.length + 1);
      if (/^index\.tsx?$/.test(rest)) continue;
      if (isTest(file) && isTestSupport(target)) continue;
      const lazy = dynamicImport !== undefined || (isTest(file) && match[0].startsWith('vi.'));
      const moduleName = target.replace(/(\.d)?\.(tsx?|css)$/, '');
      const reach = REACH_PAST_INDEX.find(
        (r) => (file === r.from || file.startsWith(r.from + '/')) && r.to.includes(moduleName),
      );
      if (reach && (!reach.lazyOnly || lazy)) {
        used.add(`${reach.from} -> ${moduleName}`);
        continue;
      }
      found.push({ file, spec, problem: `reaches past ${to}/index.ts` });
    }
  }
  return { found, used };
}

function sourceFiles(root: string): Map<string, string> {
  const files = new Map<string, string>();
  const walk = (dir: string) => {
    for (const entry of readdirSync(dir, { withFileTypes: true })) {
      const path = join(dir, entry.name);
      if (entry.isDirectory()) walk(path);
      // (this file's own cases are imports written as text)
      else if (/\.(tsx?|css)$/.test(entry.name) && path !== fileURLToPath(import.meta.url)) {
        files.set(relative(root, path).split(sep).join('/'), readFileSync(path, 'utf8'));
      }
    }
  };
  walk(root);
  return files;
}

const described = (found: Found[]) => found.map((f) => `${f.file} ${f.spec}: ${f.problem}`);
const problemsIn = (files: Record<string, string>) => described(checkImports(new Map(Object.entries(files))).found);

describe('the import checker', () => {
  // Each form of import a file can use, pointing up and past an index.
  const lower = { 'map/index.ts': '', 'map/edit.ts': '', 'map/test/fixtures.ts': '' };
  it.each([
    ['a static import', "import { a } from '../editor';"],
    ['a type import', "import type { A } from '../editor';"],
    ['a re-export', "export { a } from '../editor';"],
    ['a star re-export', "export * from '../editor';"],
    ['an import()', "const m = import('../editor');"],
    ['a side-effect import', "import '../editor';"],
    ['a vi.mock path', "vi.mock('../editor', () => ({}));"],
    ['a worker URL', "new Worker(new URL('../editor', import.meta.url));"],
  ])('sees %s that runs up the layers', (_, line) => {
    expect(problemsIn({ 'editor/index.ts': '', 'map/edit.ts': line })).toEqual([
      'map/edit.ts ../editor: map imports editor, which is not below it',
    ]);
  });

  it.each([
    ['an index import', { 'shell/x.ts': "import { a } from '../map';" }, []],
    [
      'a file past the index',
      { 'shell/x.ts': "import { a } from '../map/edit';" },
      ['shell/x.ts ../map/edit: reaches past map/index.ts'],
    ],
    [
      'a CSS file of another folder',
      { 'shell/x.css': "@import '../map/look.css';", 'map/look.css': '' },
      ['shell/x.css ../map/look.css: reaches past map/index.ts'],
    ],
    ['a fixture from a test', { 'shell/x.test.ts': "import { t } from '../map/test/fixtures';" }, []],
    [
      'a fixture from code',
      { 'shell/x.ts': "import { t } from '../map/test/fixtures';" },
      ['shell/x.ts ../map/test/fixtures: reaches past map/index.ts'],
    ],
    [
      'a peer page',
      { 'editor/x.ts': "import { b } from '../boards';", 'boards/index.ts': '' },
      ['editor/x.ts ../boards: editor imports boards, which is not below it'],
    ],
    ['the lobby opening boards', { 'lobby/x.ts': "import { b } from '../boards';", 'boards/index.ts': '' }, []],
    [
      'a group member below',
      { 'vault/meta/x.ts': "import { a } from '../attachments';", 'vault/attachments/index.ts': '' },
      [],
    ],
    [
      'a group member above',
      { 'vault/attachments/x.ts': "import { a } from '../meta';", 'vault/meta/index.ts': '' },
      ['vault/attachments/x.ts ../meta: vault/attachments imports vault/meta, which is not below it'],
    ],
    ['an unknown folder', { 'stuff/x.ts': '' }, ['stuff/x.ts : folder not in the layer table']],
    [
      'a page imported lazily',
      { 'app/r.tsx': "lazy(() => import('../editor/EditorPage'))", 'editor/EditorPage.tsx': '' },
      [],
    ],
    [
      'a page imported statically',
      { 'app/r.tsx': "import EditorPage from '../editor/EditorPage';", 'editor/EditorPage.tsx': '' },
      ['app/r.tsx ../editor/EditorPage: reaches past editor/index.ts'],
    ],
    ['an asset', { 'shell/x.ts': "import url from '../map/picture.svg?url';" }, []],
  ])('judges %s', (_, files, problems) => {
    expect(problemsIn({ ...lower, ...files })).toEqual(problems);
  });
});

describe('the web app sources', () => {
  const src = dirname(dirname(fileURLToPath(import.meta.url)));
  const { found, used } = checkImports(sourceFiles(src));

  it('import only down the layers and through index.ts, apart from the listed reasons', () => {
    expect(described(found)).toEqual([]);
  });

  it('use every listed reason, so the list stays short', () => {
    const listed = REACH_PAST_INDEX.flatMap((r) => r.to.map((to) => `${r.from} -> ${to}`));
    expect(listed.filter((entry) => !used.has(entry))).toEqual([]);
  });
});
