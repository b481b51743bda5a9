import { afterEach, describe, expect, it } from 'vitest';
import { DEFAULT_API_ORIGIN } from './hostedWebHosts';
import {
  apiUrl,
  chooseServerOrigin,
  normalizeOrigin,
  resolveApiUrl,
  serverOrigin,
  SERVER_URL_KEY,
  setServerUrl,
  type OriginContext,
} from './origin';
import { pathSegment } from './pathSegment';

const D = DEFAULT_API_ORIGIN;

afterEach(() => {
  delete window.__CBN_DESKTOP__;
  localStorage.clear();
});

function asDesktop() {
  window.__CBN_DESKTOP__ = { invoke: async () => null, setZoom: async () => {}, readClipboardImage: async () => null };
}

describe('normalizeOrigin', () => {
  it.each([
    ['https://svc.example.org/api/', 'https://svc.example.org'],
    ['  https://svc.example.org/  ', 'https://svc.example.org'],
    ['https://svc.example.org/api', 'https://svc.example.org'],
    ['https://svc.example.org', 'https://svc.example.org'],
    ['http://localhost:8090', D],
    ['http://localhost:8090/api', D],
    ['http://127.0.0.1:8090/api/', D],
    ['http://LOCALHOST:8090', D],
    // only the plain-http development origin on that port is mapped
    ['https://localhost:8090', 'https://localhost:8090'],
    ['http://localhost:8091', 'http://localhost:8091'],
    ['', ''],
  ])('%j -> %j', (raw, expected) => {
    expect(normalizeOrigin(raw)).toBe(expected);
  });
});

describe('chooseServerOrigin', () => {
  const hosted = ['app.cobaltnest.test'];
  const base: OriginContext = { desktop: false, hostname: '', stored: '', hostedHosts: hosted, defaultOrigin: D };
  it.each<[string, Partial<OriginContext>, string]>([
    ['desktop with a stored origin', { desktop: true, stored: 'https://own.example' }, 'https://own.example'],
    ['desktop without one', { desktop: true }, D],
    [
      "desktop: the host's service wins over a stored one",
      { desktop: true, stored: 'https://own.example', hostOrigin: 'http://127.0.0.1:8790' },
      'http://127.0.0.1:8790',
    ],
    ['a browser ignores a host origin', { hostname: 'mirror.example', hostOrigin: 'http://127.0.0.1:8790' }, ''],
    [
      'desktop ignores the page host',
      { desktop: true, hostname: 'app.cobaltnest.test', stored: 'https://own.example' },
      'https://own.example',
    ],
    ['hosted host', { hostname: 'app.cobaltnest.test' }, D],
    ['hosted host in capitals', { hostname: 'APP.Cobaltnest.TEST' }, D],
    ['any other host: the page origin', { hostname: 'mirror.example' }, ''],
    ['a browser never reads the stored origin', { hostname: 'mirror.example', stored: 'https://own.example' }, ''],
  ])('%s', (_name, ctx, expected) => {
    expect(chooseServerOrigin({ ...base, ...ctx })).toBe(expected);
  });
});

describe('stored origin', () => {
  it.each([
    ['https://svc.example.org/api/', 'https://svc.example.org'],
    ['http://127.0.0.1:8090/api', D],
  ])('inside the desktop host %j is read as %j and written back', (stored, expected) => {
    asDesktop();
    localStorage.setItem(SERVER_URL_KEY, stored);
    expect(serverOrigin()).toBe(expected);
    expect(localStorage.getItem(SERVER_URL_KEY)).toBe(expected);
  });

  it('inside the desktop host the service the host names is used', () => {
    window.__CBN_DESKTOP__ = {
      serviceOrigin: 'http://127.0.0.1:8790',
      invoke: async () => null,
      setZoom: async () => {},
      readClipboardImage: async () => null,
    };
    localStorage.setItem(SERVER_URL_KEY, 'https://svc.example.org');
    expect(serverOrigin()).toBe('http://127.0.0.1:8790');
    expect(resolveApiUrl('/api/mindmaps')).toBe('http://127.0.0.1:8790/api/mindmaps');
  });

  it('setServerUrl stores the normalised form', () => {
    setServerUrl(' https://svc.example.org/api/ ');
    expect(localStorage.getItem(SERVER_URL_KEY)).toBe('https://svc.example.org');
  });
});

describe('resolveApiUrl and apiUrl', () => {
  it('in a browser on another host the API is on the page origin', () => {
    expect(resolveApiUrl('/api/mindmaps')).toBe('/api/mindmaps');
    expect(resolveApiUrl('/mindmaps')).toBe('/api/mindmaps');
  });

  it('with an origin set, both spellings of a path give the same address and absolute ones pass unchanged', () => {
    asDesktop();
    setServerUrl('https://svc.example.org');
    expect(resolveApiUrl('/api/mindmaps')).toBe('https://svc.example.org/api/mindmaps');
    expect(resolveApiUrl('/mindmaps')).toBe('https://svc.example.org/api/mindmaps');
    expect(resolveApiUrl('HTTPS://store.example/b/k?x=1')).toBe('HTTPS://store.example/b/k?x=1');
    expect(apiUrl('/oidc/github/start')).toBe('https://svc.example.org/api/oidc/github/start');
    expect(apiUrl('/api/oidc/github/start')).toBe('https://svc.example.org/api/oidc/github/start');
    expect(apiUrl('http://other.example/x')).toBe('http://other.example/x');
  });
});

describe('pathSegment', () => {
  it('encodes a parameter as one segment', () => {
    expect(pathSegment('a/b?c#d e')).toBe('a%2Fb%3Fc%23d%20e');
  });

  it.each(['', '.', '..'])('refuses %j', (id) => {
    expect(() => pathSegment(id, 'vault id')).toThrow('Invalid vault id');
  });
});
