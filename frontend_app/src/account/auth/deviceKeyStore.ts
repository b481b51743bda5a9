// This browser's remembered-device keys: IndexedDB "cobaltnest-device",
// version 1, one store "keys" keyed by `userId`. Each operation opens the
// database, runs one request and closes it again.

export const DEVICE_DB_NAME = 'cobaltnest-device';
export const DEVICE_DB_VERSION = 1;
export const DEVICE_STORE = 'keys';

export interface DeviceKeyRecord {
  userId: string;
  methodId: string;
  /** AES-GCM, 256 bits, not extractable: its bytes never leave the browser's key store. */
  key: CryptoKey;
}

function openDatabase(): Promise<IDBDatabase> {
  return new Promise((resolve, reject) => {
    const request = indexedDB.open(DEVICE_DB_NAME, DEVICE_DB_VERSION);
    request.onupgradeneeded = () => {
      const db = request.result;
      if (!db.objectStoreNames.contains(DEVICE_STORE)) db.createObjectStore(DEVICE_STORE, { keyPath: 'userId' });
    };
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error ?? new Error('IndexedDB open failed'));
    request.onblocked = () => reject(new Error('IndexedDB open blocked'));
  });
}

async function runRequest<T>(mode: IDBTransactionMode, make: (store: IDBObjectStore) => IDBRequest): Promise<T> {
  const db = await openDatabase();
  try {
    return await new Promise<T>((resolve, reject) => {
      const tx = db.transaction(DEVICE_STORE, mode);
      const request = make(tx.objectStore(DEVICE_STORE));
      let result: T;
      request.onsuccess = () => {
        result = request.result as T;
      };
      // A write counts only once its transaction has committed.
      tx.oncomplete = () => resolve(result);
      tx.onerror = () => reject(tx.error ?? request.error ?? new Error('IndexedDB request failed'));
      tx.onabort = () => reject(tx.error ?? new Error('IndexedDB transaction aborted'));
    });
  } finally {
    db.close();
  }
}

function isRecord(value: unknown, subject: string): value is DeviceKeyRecord {
  if (!value || typeof value !== 'object') return false;
  const record = value as Partial<DeviceKeyRecord>;
  return (
    record.userId === subject &&
    typeof record.methodId === 'string' &&
    record.methodId !== '' &&
    typeof record.key === 'object' &&
    record.key !== null &&
    typeof (record.key as CryptoKey).algorithm === 'object'
  );
}

/** The record of that subject, or null; any failure counts as no record. */
export async function loadDeviceKey(subject: string): Promise<DeviceKeyRecord | null> {
  try {
    const value = await runRequest<unknown>('readonly', (store) => store.get(subject));
    return isRecord(value, subject) ? value : null;
  } catch {
    return null;
  }
}

/** Stores a record, replacing any earlier one of its subject; failures propagate. */
export async function saveDeviceKey(record: DeviceKeyRecord): Promise<void> {
  await runRequest<unknown>('readwrite', (store) => store.put(record));
}

/** Deletes that subject's record; failures are ignored. */
export async function forgetDeviceKey(subject: string): Promise<void> {
  try {
    await runRequest<unknown>('readwrite', (store) => store.delete(subject));
  } catch {
    // nothing to undo: an unreadable record counts as none anyway
  }
}
