export interface CallbackFragment {
  accessToken: string | null;
  refreshToken: string | null;
  enrol: boolean;
  state: string | null;
}

/** The token set the service puts after "#" on "/auth/callback". */
export function readCallbackFragment(hash: string): CallbackFragment {
  const params = new URLSearchParams(hash.startsWith('#') ? hash.slice(1) : hash);
  const text = (key: string) => {
    const value = params.get(key);
    return value === null || value === '' ? null : value;
  };
  return {
    accessToken: text('access_token'),
    refreshToken: text('refresh_token'),
    enrol: params.get('enrol') === '1',
    state: text('state'),
  };
}
