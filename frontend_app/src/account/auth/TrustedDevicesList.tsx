import { useCallback, useEffect, useRef, useState } from 'react';
import { authApi, type UnlockMethod } from '../../api';
import { useAuthStore } from '../../shell';
import { ErrorBox } from './AuthChrome';
import { forgetDeviceKey, loadDeviceKey } from './deviceKeyStore';
import { errorMessage } from './errorMessage';
import { TRUSTED_DEVICES_MESSAGES as TEXT } from './messages';
import { tokenSubject } from './tokenSubject';
import './auth.css';

function when(value: string | null | undefined): string {
  if (!value) return TEXT.never;
  const date = new Date(value);
  return Number.isNaN(date.getTime()) ? value : date.toLocaleString();
}

function methodLabel(method: UnlockMethod): string {
  if (method.label) return method.label;
  return method.kind === 'device' ? TEXT.deviceKind : method.kind;
}

type DevicesRead = { ok: true; methods: UnlockMethod[]; thisMethodId: string | null } | { ok: false; error: string };

async function readDevices(subject: string | null): Promise<DevicesRead> {
  try {
    const [list, record] = await Promise.all([
      authApi.listUnlockMethods(),
      subject ? loadDeviceKey(subject) : Promise.resolve(null),
    ]);
    return { ok: true, methods: Array.isArray(list) ? list : [], thisMethodId: record?.methodId ?? null };
  } catch (err) {
    return { ok: false, error: errorMessage(err, TEXT.loadFailed) };
  }
}

/** The account's remembered devices, with a way to forget each. */
export function TrustedDevicesList() {
  const accessToken = useAuthStore((s) => s.accessToken);
  const subject = tokenSubject(accessToken);
  const [methods, setMethods] = useState<UnlockMethod[] | null>(null);
  const [thisMethodId, setThisMethodId] = useState<string | null>(null);
  const [forgetting, setForgetting] = useState('');
  const [error, setError] = useState('');
  const mountedRef = useRef(true);

  useEffect(() => {
    mountedRef.current = true;
    return () => {
      mountedRef.current = false;
    };
  }, []);

  const show = useCallback((read: DevicesRead) => {
    if (!mountedRef.current) return;
    if (read.ok) {
      setMethods(read.methods);
      setThisMethodId(read.thisMethodId);
    } else {
      setError(read.error);
      setMethods([]);
    }
  }, []);

  const load = useCallback(async () => {
    setError('');
    show(await readDevices(subject));
  }, [subject, show]);

  useEffect(() => {
    let live = true;
    void readDevices(subject).then((read) => {
      if (live) show(read);
    });
    return () => {
      live = false;
    };
  }, [subject, show]);

  const forget = async (methodId: string) => {
    setForgetting(methodId);
    setError('');
    try {
      await authApi.revokeUnlockMethod(methodId);
      if (subject && methodId === thisMethodId) await forgetDeviceKey(subject);
      await load();
    } catch (err) {
      if (mountedRef.current) setError(errorMessage(err, TEXT.forgetFailed));
    } finally {
      if (mountedRef.current) setForgetting('');
    }
  };

  return (
    <div className="cbn-devices">
      <p>{TEXT.intro}</p>
      {error ? <ErrorBox>{error}</ErrorBox> : null}
      {methods === null ? (
        <p className="cbn-auth-hint">{TEXT.loading}</p>
      ) : methods.length === 0 ? (
        <p className="cbn-auth-hint">
          {TEXT.emptyLead}
          <em>{TEXT.emptyEmphasis}</em>
          {TEXT.emptyTail}
        </p>
      ) : (
        <ul className="cbn-devices__list">
          {methods.map((method) => (
            <li key={method.id} className="cbn-devices__row">
              <div>
                <div>
                  <span className="cbn-devices__label">{methodLabel(method)}</span>
                  {method.id === thisMethodId ? <span className="cbn-devices__this">{TEXT.thisBrowser}</span> : null}
                </div>
                <div className="cbn-devices__dates">
                  {TEXT.added}
                  {when(method.created_at)}
                  {TEXT.lastUsed}
                  {when(method.last_used_at)}
                </div>
              </div>
              <button
                type="button"
                className="cbn-auth-secondary"
                disabled={forgetting === method.id}
                onClick={() => void forget(method.id)}
              >
                {forgetting === method.id ? TEXT.forgetting : TEXT.forget}
              </button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
