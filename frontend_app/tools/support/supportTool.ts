// cbn-support: the support team's side of support conversations, against a
// running service. Creates the team's key pair, lists and reads threads
// (opening them with the private key) and answers them, sealed under each
// thread's own key. The service's admin token comes from the environment
// (CBN_SUPPORT_ADMIN_TOKEN), never from the command line or this file.
import { createHash, randomBytes } from 'node:crypto';
import { closeSync, openSync, readFileSync, writeSync } from 'node:fs';
import { join } from 'node:path';
import { base64ToBytes } from '../../src/crypto';
import { messagePreviewText } from '../../src/account/support/messageText';
import { openMessageText, openThreadKeyWith, sealMessageText } from '../../src/account/support/threadKeys';
import { fingerprintOf, newSupportKeys, parsePrivateKey, publicPart, type SupportPrivateKey } from './supportKeys';

const USAGE = `Usage: cbn-support <command> [options]

  keygen --out DIR            make the support key pair: DIR/support-private.json (0600)
                              and DIR/support-public.json (for --support-public-key)
  token                       make an admin token and the SHA-256 the service is given
  list [--unread]             list conversations, newest first
  read THREAD                 show one conversation (marks the user's messages seen)
  reply THREAD (--body TEXT | --body-file FILE) [--as NAME]

Options of list, read and reply:
  --server URL                the service origin (default $CBN_SUPPORT_SERVER)
  --key FILE                  the private key file (default $CBN_SUPPORT_KEY)
Environment: CBN_SUPPORT_ADMIN_TOKEN holds the admin token.
`;

interface AdminThread {
  id: string;
  username: string;
  topic: string;
  status: string;
  unread: number;
  user_deleted: boolean;
  subject: string;
  preview: string;
  last_message_at: string;
  envelope: { wrapped_dek: string; eph_classical: string; eph_pq: string };
  messages?: { id: string; sender: string; sender_label: string; body_md: string; created_at: string }[];
}

function option(args: string[], name: string): string | undefined {
  const i = args.indexOf(name);
  if (i < 0) return undefined;
  const v = args[i + 1];
  if (v === undefined || v.startsWith('--')) throw new Error(`${name} needs a value`);
  args.splice(i, 2);
  return v;
}

function flag(args: string[], name: string): boolean {
  const i = args.indexOf(name);
  if (i >= 0) args.splice(i, 1);
  return i >= 0;
}

// Created, never replaced: a second keygen must not destroy the only copy.
function writeNew(path: string, text: string, mode: number): void {
  const fd = openSync(path, 'wx', mode);
  try {
    writeSync(fd, text);
  } finally {
    closeSync(fd);
  }
}

class Service {
  constructor(
    private readonly origin: string,
    private readonly token: string,
  ) {}

  async call<T>(method: string, path: string, body?: unknown): Promise<T> {
    const res = await fetch(`${this.origin.replace(/\/+$/, '')}/api/support-admin${path}`, {
      method,
      headers: { Authorization: `Bearer ${this.token}`, 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const text = await res.text();
    if (!res.ok) {
      let message = `${res.status} ${res.statusText}`;
      try {
        message = (JSON.parse(text) as { error?: string }).error ?? message;
      } catch {
        // not JSON: keep the status
      }
      throw new Error(`the service answered: ${message}`);
    }
    return JSON.parse(text) as T;
  }
}

function threadKey(keys: SupportPrivateKey, t: AdminThread): Promise<Uint8Array> {
  return openThreadKeyWith(base64ToBytes(keys.classical_private_key), base64ToBytes(keys.pq_private_key), t.envelope);
}

function connect(args: string[]): { service: Service; keys: SupportPrivateKey } {
  const server = option(args, '--server') ?? process.env.CBN_SUPPORT_SERVER;
  const keyFile = option(args, '--key') ?? process.env.CBN_SUPPORT_KEY;
  const token = process.env.CBN_SUPPORT_ADMIN_TOKEN ?? '';
  if (!server) throw new Error('give the service origin with --server or CBN_SUPPORT_SERVER');
  if (!keyFile) throw new Error('give the private key file with --key or CBN_SUPPORT_KEY');
  if (token === '') throw new Error('set CBN_SUPPORT_ADMIN_TOKEN to the admin token');
  return { service: new Service(server, token), keys: parsePrivateKey(readFileSync(keyFile, 'utf8')) };
}

async function main(argv: string[]): Promise<number> {
  const args = [...argv];
  const command = args.shift();
  const out = (line: string) => process.stdout.write(`${line}\n`);
  switch (command) {
    case 'keygen': {
      const dir = option(args, '--out');
      if (!dir) throw new Error('keygen needs --out DIR');
      const keys = newSupportKeys();
      const publicFile = publicPart(keys);
      writeNew(join(dir, 'support-private.json'), `${JSON.stringify(keys, null, 2)}\n`, 0o600);
      writeNew(join(dir, 'support-public.json'), `${JSON.stringify(publicFile, null, 2)}\n`, 0o644);
      out(`private key: ${join(dir, 'support-private.json')} (keep it off the server)`);
      out(`public key:  ${join(dir, 'support-public.json')}`);
      out(`fingerprint: ${await fingerprintOf(publicFile)}`);
      return 0;
    }
    case 'token': {
      const token = randomBytes(32).toString('hex');
      out(`token:  ${token}`);
      out(`sha256: ${createHash('sha256').update(token).digest('hex')}`);
      return 0;
    }
    case 'list': {
      const unread = flag(args, '--unread');
      const { service, keys } = connect(args);
      const threads = await service.call<AdminThread[]>('GET', `/threads?state=${unread ? 'unread' : 'all'}&limit=100`);
      for (const t of threads) {
        let subject = 'Unable to decrypt';
        let preview = '';
        try {
          const key = await threadKey(keys, t);
          subject = await openMessageText(key, t.subject, subject);
          preview = messagePreviewText(await openMessageText(key, t.preview, ''), 60);
        } catch {
          // listed with the fallback subject
        }
        const marks = [t.topic, t.status, t.user_deleted ? 'deleted by user' : '', t.unread ? `${t.unread} unread` : '']
          .filter(Boolean)
          .join(', ');
        out(`${t.id}  ${t.last_message_at}  ${t.username}  [${marks}]  ${subject} — ${preview}`);
      }
      if (threads.length === 0) out('no conversations');
      return 0;
    }
    case 'read': {
      const id = args.shift();
      if (!id) throw new Error('read needs a thread id');
      const { service, keys } = connect(args);
      const t = await service.call<AdminThread>('GET', `/threads/${encodeURIComponent(id)}`);
      const key = await threadKey(keys, t);
      out(`Subject: ${await openMessageText(key, t.subject, 'Unable to decrypt')}`);
      out(`From: ${t.username}  Topic: ${t.topic}  Status: ${t.status}`);
      for (const m of t.messages ?? []) {
        const who = m.sender === 'admin' ? `Support${m.sender_label ? ` (${m.sender_label})` : ''}` : t.username;
        out(`\n--- ${who}, ${m.created_at}`);
        out(await openMessageText(key, m.body_md, 'Unable to decrypt this message'));
      }
      return 0;
    }
    case 'reply': {
      const id = args.shift();
      if (!id) throw new Error('reply needs a thread id');
      const bodyFile = option(args, '--body-file');
      const body = (option(args, '--body') ?? (bodyFile ? readFileSync(bodyFile, 'utf8') : '')).trim();
      const label = option(args, '--as') ?? '';
      if (body === '') throw new Error('reply needs --body TEXT or --body-file FILE');
      const { service, keys } = connect(args);
      const t = await service.call<AdminThread>('GET', `/threads/${encodeURIComponent(id)}`);
      const key = await threadKey(keys, t);
      const sealed = await sealMessageText(key, body);
      const m = await service.call<{ id: string }>('POST', `/threads/${encodeURIComponent(id)}/replies`, {
        body_md: sealed,
        sender_label: label,
      });
      out(`sent ${m.id}`);
      return 0;
    }
    default:
      process.stdout.write(USAGE);
      return command === undefined || command === '--help' || command === 'help' ? 0 : 2;
  }
}

main(process.argv.slice(2)).then(
  (code) => process.exit(code),
  (err: unknown) => {
    process.stderr.write(`cbn-support: ${err instanceof Error ? err.message : String(err)}\n`);
    process.exit(1);
  },
);
