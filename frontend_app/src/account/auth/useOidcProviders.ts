import { useEffect, useState } from 'react';
import { authApi, type OidcProvider } from '../../api';

/** The service's sign-in providers, asked once; a failure or a late answer gives none. */
export function useOidcProviders(): OidcProvider[] {
  const [providers, setProviders] = useState<OidcProvider[]>([]);
  useEffect(() => {
    let live = true;
    authApi
      .listOidcProviders()
      .then((list) => {
        if (live) setProviders(Array.isArray(list) ? list : []);
      })
      .catch(() => {
        if (live) setProviders([]);
      });
    return () => {
      live = false;
    };
  }, []);
  return providers;
}
