#!/usr/bin/env node
// Stands in for the user's browser when the desktop program opens an
// address: follows the sign-in start through the test identity provider's
// form (as the account STUB_BROWSER_SUBJECT) and back to wherever the
// service sends it, the desktop's loopback listener included. Each address
// it visits is appended to STUB_BROWSER_LOG.
import { appendFileSync } from 'node:fs';

const subject = process.env.STUB_BROWSER_SUBJECT ?? 'someone';
const log = process.env.STUB_BROWSER_LOG;
const note = (line) => {
  if (log) appendFileSync(log, `${line}\n`);
};

async function visit(address, init) {
  note(`${init?.method ?? 'GET'} ${address}`);
  return fetch(address, { redirect: 'manual', ...init });
}

async function main() {
  let address = process.argv[2];
  if (!address) throw new Error('no address to open');
  for (let hop = 0; hop < 10; hop += 1) {
    const res = await visit(address);
    const next = res.headers.get('location');
    if (res.status >= 300 && res.status < 400 && next) {
      address = new URL(next, address).toString();
      continue;
    }
    const page = await res.text();
    const request = /name="request" value="([^"]+)"/.exec(page)?.[1];
    if (!request) {
      note(`page ${res.status} ${page.replace(/\s+/g, ' ').slice(0, 200)}`);
      return;
    }
    // The provider's login form: sign in as the test's account.
    const form = new URLSearchParams({ request, subject, decision: 'allow' });
    const posted = await visit(new URL('/authorize', address).toString(), {
      method: 'POST',
      headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
      body: form.toString(),
    });
    address = new URL(posted.headers.get('location') ?? '', address).toString();
  }
}

main().catch((err) => {
  note(`error ${err instanceof Error ? err.message : String(err)}`);
  process.exit(1);
});
