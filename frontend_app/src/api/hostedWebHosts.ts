/** The built-in default service origin, fixed at build time. */
export const DEFAULT_API_ORIGIN: string = __CBN_DEFAULT_API_ORIGIN__;

/** Host names of the hosted web app, used when the build configures none. */
export const BUILT_IN_HOSTED_WEB_HOSTS: readonly string[] = [
  'cobaltnest.app',
  'www.cobaltnest.app',
  'app.cobaltnest.app',
];

function configuredHosts(): string[] {
  const raw: unknown = import.meta.env?.VITE_CBN_HOSTED_WEB_HOSTS;
  if (typeof raw !== 'string') return [];
  return raw
    .split(',')
    .map((host) => host.trim().toLowerCase())
    .filter((host) => host !== '');
}

/** The hosted web host names: the build's list (VITE_CBN_HOSTED_WEB_HOSTS, comma separated), else the built-in one. */
export function hostedWebHosts(): readonly string[] {
  const configured = configuredHosts();
  return configured.length > 0 ? configured : BUILT_IN_HOSTED_WEB_HOSTS;
}
