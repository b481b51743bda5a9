#!/usr/bin/env node
// A small OpenID provider for tests: discovery, a key set, a login form, and
// a token endpoint that checks the client, the redirect address and PKCE.
// Started on a free loopback port by the browser tests and by the service's
// C++ tests; it prints "listening on http://127.0.0.1:<port>" once ready.
//
//   node testIdentityProvider.mjs [--client-id ID] [--client-secret SECRET]
//
// POST /test/next-id-token {claims?, foreignKey?, alg?} bends the next ID
// token it signs, so tests can check that the service refuses it.
import { createHash, generateKeyPairSync, randomBytes, sign } from 'node:crypto';
import { createServer } from 'node:http';

function arg(name, fallback) {
  const at = process.argv.indexOf(name);
  return at > 0 && at + 1 < process.argv.length ? process.argv[at + 1] : fallback;
}

const CLIENT_ID = arg('--client-id', 'cobaltnest-test');
const CLIENT_SECRET = arg('--client-secret', 'test-secret');
const CODE_LIFETIME_MS = 60_000;

const signingKey = generateKeyPairSync('rsa', { modulusLength: 2048 });
const foreignKey = generateKeyPairSync('rsa', { modulusLength: 2048 });
const KID = randomBytes(8).toString('hex');

const pendingRequests = new Map(); // request id -> authorization request
const codes = new Map(); // code -> what the code stands for
let nextTokenChange = null;
let issuer = '';

const b64url = (data) => Buffer.from(data).toString('base64url');
const randomText = () => randomBytes(24).toString('base64url');

function escapeHtml(text) {
  return String(text).replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);
}

function send(res, status, type, body, headers = {}) {
  res.writeHead(status, { 'Content-Type': type, 'Cache-Control': 'no-store', ...headers });
  res.end(body);
}
const sendJson = (res, status, value) => send(res, status, 'application/json', JSON.stringify(value));
const sendPage = (res, status, body) =>
  send(
    res,
    status,
    'text/html; charset=utf-8',
    `<!doctype html><html lang="en"><head><meta charset="utf-8"><title>Test identity provider</title></head><body>${body}</body></html>`,
  );

function redirectTo(res, address, params) {
  const url = new URL(address);
  for (const [k, v] of Object.entries(params)) if (v !== undefined) url.searchParams.set(k, v);
  res.writeHead(302, { Location: url.toString(), 'Cache-Control': 'no-store' });
  res.end();
}

function readBody(req) {
  return new Promise((ok, fail) => {
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', () => ok(Buffer.concat(chunks).toString('utf8')));
    req.on('error', fail);
  });
}

function idToken(claims) {
  const change = nextTokenChange ?? {};
  nextTokenChange = null;
  const header = { alg: change.alg ?? 'RS256', typ: 'JWT', kid: KID };
  const body = { ...claims, ...(change.claims ?? {}) };
  const signed = `${b64url(JSON.stringify(header))}.${b64url(JSON.stringify(body))}`;
  const key = change.foreignKey ? foreignKey.privateKey : signingKey.privateKey;
  return `${signed}.${b64url(sign('sha256', Buffer.from(signed), key))}`;
}

function clientOf(req, form) {
  const auth = req.headers.authorization ?? '';
  if (auth.startsWith('Basic ')) {
    const [id, secret] = Buffer.from(auth.slice(6), 'base64').toString('utf8').split(':');
    return { id: decodeURIComponent(id ?? ''), secret: decodeURIComponent(secret ?? '') };
  }
  return { id: form.get('client_id') ?? '', secret: form.get('client_secret') ?? '' };
}

function authorize(res, query) {
  const redirectUri = query.get('redirect_uri') ?? '';
  if (query.get('client_id') !== CLIENT_ID || !/^https?:\/\//.test(redirectUri)) {
    return sendPage(res, 400, '<p>Unknown client or redirect address.</p>');
  }
  if (query.get('response_type') !== 'code' || query.get('code_challenge_method') !== 'S256') {
    return sendPage(res, 400, '<p>Only the code flow with S256 PKCE is offered.</p>');
  }
  const challenge = query.get('code_challenge') ?? '';
  const scope = (query.get('scope') ?? '').split(' ');
  if (challenge.length < 43 || !scope.includes('openid')) {
    return sendPage(res, 400, '<p>The request lacks its PKCE challenge or the openid scope.</p>');
  }
  const id = randomText();
  pendingRequests.set(id, {
    redirectUri,
    state: query.get('state') ?? undefined,
    nonce: query.get('nonce') ?? undefined,
    challenge,
  });
  sendPage(
    res,
    200,
    `<main><h1>Test identity provider</h1><form method="post" action="/authorize">` +
      `<input type="hidden" name="request" value="${escapeHtml(id)}">` +
      `<label>Account <input name="subject" autocomplete="username" required></label>` +
      `<button type="submit" name="decision" value="allow">Sign in</button>` +
      `<button type="submit" name="decision" value="deny" formnovalidate>Deny</button></form></main>`,
  );
}

function decide(res, form) {
  const request = pendingRequests.get(form.get('request') ?? '');
  pendingRequests.delete(form.get('request') ?? '');
  if (!request) return sendPage(res, 400, '<p>That sign-in request is unknown or was already answered.</p>');
  if (form.get('decision') !== 'allow') {
    return redirectTo(res, request.redirectUri, { error: 'access_denied', state: request.state });
  }
  const subject = (form.get('subject') ?? '').trim();
  if (!subject) return sendPage(res, 400, '<p>Name an account.</p>');
  const code = randomText();
  codes.set(code, { ...request, subject, expires: Date.now() + CODE_LIFETIME_MS });
  redirectTo(res, request.redirectUri, { code, state: request.state });
}

function token(req, res, form) {
  const client = clientOf(req, form);
  if (client.id !== CLIENT_ID || client.secret !== CLIENT_SECRET) {
    return sendJson(res, 401, { error: 'invalid_client' });
  }
  if (form.get('grant_type') !== 'authorization_code') return sendJson(res, 400, { error: 'unsupported_grant_type' });
  const code = form.get('code') ?? '';
  const grant = codes.get(code);
  codes.delete(code);
  if (!grant || grant.expires < Date.now() || grant.redirectUri !== form.get('redirect_uri')) {
    return sendJson(res, 400, { error: 'invalid_grant' });
  }
  const verifier = form.get('code_verifier') ?? '';
  if (createHash('sha256').update(verifier).digest('base64url') !== grant.challenge) {
    return sendJson(res, 400, { error: 'invalid_grant', error_description: 'PKCE verification failed' });
  }
  const now = Math.floor(Date.now() / 1000);
  sendJson(res, 200, {
    access_token: randomText(),
    token_type: 'Bearer',
    expires_in: 300,
    id_token: idToken({
      iss: issuer,
      sub: grant.subject,
      aud: CLIENT_ID,
      iat: now,
      exp: now + 300,
      nonce: grant.nonce,
      email: `${grant.subject}@example.test`,
    }),
  });
}

const server = createServer((req, res) => {
  const url = new URL(req.url ?? '/', issuer);
  const route = `${req.method} ${url.pathname}`;
  if (route === 'GET /.well-known/openid-configuration') {
    return sendJson(res, 200, {
      issuer,
      authorization_endpoint: `${issuer}/authorize`,
      token_endpoint: `${issuer}/token`,
      jwks_uri: `${issuer}/jwks`,
      response_types_supported: ['code'],
      subject_types_supported: ['public'],
      id_token_signing_alg_values_supported: ['RS256'],
      code_challenge_methods_supported: ['S256'],
    });
  }
  if (route === 'GET /jwks') {
    const jwk = signingKey.publicKey.export({ format: 'jwk' });
    return sendJson(res, 200, { keys: [{ ...jwk, kid: KID, use: 'sig', alg: 'RS256' }] });
  }
  if (route === 'GET /authorize') return authorize(res, url.searchParams);
  if (req.method !== 'POST') return sendPage(res, 404, '<p>Not found.</p>');
  readBody(req).then(
    (text) => {
      if (url.pathname === '/test/next-id-token') {
        nextTokenChange = JSON.parse(text || '{}');
        return sendJson(res, 200, {});
      }
      const form = new URLSearchParams(text);
      if (url.pathname === '/authorize') return decide(res, form);
      if (url.pathname === '/token') return token(req, res, form);
      sendPage(res, 404, '<p>Not found.</p>');
    },
    () => sendPage(res, 400, '<p>Unreadable request.</p>'),
  );
});

server.listen(0, '127.0.0.1', () => {
  const address = server.address();
  issuer = `http://127.0.0.1:${address.port}`;
  process.stdout.write(`listening on ${issuer}\n`);
});
process.on('SIGTERM', () => server.close(() => process.exit(0)));
