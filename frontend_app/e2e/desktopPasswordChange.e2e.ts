// A local-mode password change through the local store's commands in the
// desktop window: the web app's own computation, the store's commit, and a
// crash between the commit's two renames that the next start repairs.
import {
  mkdirSync,
  mkdtempSync,
  readdirSync,
  readFileSync,
  renameSync,
  rmSync,
  statSync,
  writeFileSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import './contract/clientEnvironment';
import { makeAccountMaterial } from '../src/account/auth/accountRoads';
import { computePasswordRotation } from '../src/account/auth/rotation/computePasswordRotation';
import {
  base64ToBytes,
  bytesToBase64,
  deriveMasterKey,
  deriveTitleKey,
  encryptTitle,
  importAesKey,
  openSealed,
  sealBytes,
  textToBytes,
  wrapNewDek,
} from '../src/crypto';
import type { LocalProfile, LocalVaultMeta } from '../src/desktop';
import { desktopRunnable, runDesktop, scriptResult } from './harness/desktop';

const OLD = 'old local password 1';
const NEW = 'new local password 2';
const USER = 'ada';

let work: string;
let home: string;

beforeAll(() => {
  work = mkdtempSync(join(tmpdir(), 'cbn-desktop-rotation-'));
  home = join(work, 'home');
  mkdirSync(join(home, 'run'), { recursive: true, mode: 0o700 });
});

afterAll(() => {
  if (work) rmSync(work, { recursive: true, force: true });
});

/** Runs one page script in the window and answers its result. */
async function inWindow(name: string, body: string): Promise<unknown> {
  const script = join(work, `${name}.js`);
  writeFileSync(script, `const invoke = (cmd, args = {}) => window.__CBN_DESKTOP__.invoke(cmd, args);\n${body}`);
  const run = await runDesktop(home, { CBN_DESKTOP_TEST_SCRIPT: script });
  expect(run.code).toBe(0);
  return scriptResult(run);
}

function findFile(dir: string, name: string): string | null {
  for (const entry of readdirSync(dir)) {
    const path = join(dir, entry);
    if (statSync(path).isDirectory()) {
      const found = findFile(path, name);
      if (found) return found;
    } else if (entry === name) return path;
  }
  return null;
}

async function opens(password: string, profile: LocalProfile): Promise<boolean> {
  const master = await deriveMasterKey(password, profile.argon2_salt, profile.argon2_params);
  try {
    await openSealed(await importAesKey(master), base64ToBytes(profile.classical_priv_encrypted));
    return true;
  } catch {
    return false;
  }
}

describe.skipIf(!desktopRunnable)('a local password change in the desktop window', () => {
  it('commits through the store, and a crash between its renames leaves a profile that opens with the new password', async () => {
    // A local user with two vaults, one with a note, made with the web app's own crypto.
    const material = await makeAccountMaterial(USER, OLD, '');
    const profile: LocalProfile = {
      username: USER,
      argon2_salt: material.body.argon2_salt,
      argon2_params: material.body.argon2_params,
      classical_public_key: material.body.classical_public_key,
      pq_public_key: material.body.pq_public_key,
      classical_priv_encrypted: material.body.classical_priv_encrypted,
      pq_priv_encrypted: material.body.pq_priv_encrypted,
      key_version: 1,
      created_at: '2026-01-02T03:04:05+00:00',
    };
    const titleKey = await deriveTitleKey(material.keys.masterKey);
    const vaults = [];
    for (const title of ['Garden', 'Taxes']) {
      const envelope = await wrapNewDek(material.keys.classicalPubKey, material.keys.pqPubKey);
      vaults.push({
        titleEncrypted: await encryptTitle(title, material.keys.masterKey),
        ephClassicalPublic: bytesToBase64(envelope.ephClassicalPublic),
        ephPqCiphertext: bytesToBase64(envelope.ephPqCiphertext),
        wrappedDek: bytesToBase64(envelope.wrappedDek),
      });
    }
    const note = bytesToBase64(await sealBytes(titleKey, textToBytes('receipts in the blue folder')));
    const seeded = (await inWindow(
      'seed',
      `await invoke('save_local_profile', { profile: ${JSON.stringify(profile)} });
       const ids = [];
       for (const v of ${JSON.stringify(vaults)}) ids.push(await invoke('save_local_vault', v));
       await invoke('update_local_vault_meta', { id: ids[1], vaultNoteEncrypted: ${JSON.stringify(note)} });
       return { profile: await invoke('get_local_profile'), vaults: await invoke('list_local_vaults') };`,
    )) as { profile: LocalProfile; vaults: LocalVaultMeta[] };
    expect(seeded.profile).toEqual(profile);
    expect(seeded.vaults).toHaveLength(2);

    // What the form computes from those two reads, and commits with the store's command.
    const rotation = await computePasswordRotation(OLD, NEW, seeded.profile, seeded.vaults);
    const indexPath = findFile(join(home, 'data'), 'index.json');
    expect(indexPath).not.toBeNull();
    const oldIndex = readFileSync(indexPath!);
    expect(
      await inWindow(
        'commit',
        `return await invoke('apply_local_password_rotation', {
           newProfile: ${JSON.stringify(rotation.newProfile)},
           updatedVaults: ${JSON.stringify(rotation.updatedVaults)},
         });`,
      ),
    ).toBeNull();

    // The crash: the profile was renamed into place, the index was not.
    renameSync(indexPath!, `${indexPath}.rotation-new`);
    writeFileSync(indexPath!, oldIndex);

    const reopened = (await inWindow(
      'reopen',
      `const profile = await invoke('get_local_profile');
       const vaults = await invoke('list_local_vaults');
       const integrity = [];
       for (const v of vaults) integrity.push(await invoke('verify_local_vault_integrity', { id: v.id }));
       return { profile, vaults, integrity };`,
    )) as { profile: LocalProfile; vaults: LocalVaultMeta[]; integrity: unknown[] };

    expect(findFile(join(home, 'data'), 'index.json.rotation-new')).toBeNull();
    expect(reopened.profile).toEqual(rotation.newProfile);
    expect(reopened.profile.key_version).toBe(2);
    expect(await opens(NEW, reopened.profile)).toBe(true);
    expect(await opens(OLD, reopened.profile)).toBe(false);
    const newMaster = await deriveMasterKey(NEW, reopened.profile.argon2_salt, reopened.profile.argon2_params);
    const newTitleKey = await deriveTitleKey(newMaster);
    const plain = async (b64: string) => new TextDecoder().decode(await openSealed(newTitleKey, base64ToBytes(b64)));
    const titles = await Promise.all(reopened.vaults.map((v) => plain(v.title_encrypted)));
    expect(titles.sort()).toEqual(['Garden', 'Taxes']);
    const withNote = reopened.vaults.find((v) => v.vault_note_encrypted);
    expect(await plain(withNote!.vault_note_encrypted!)).toBe('receipts in the blue folder');
    expect(reopened.integrity).toHaveLength(2);
    for (const result of reopened.integrity) expect(JSON.stringify(result)).toContain('ok');
  });
});
