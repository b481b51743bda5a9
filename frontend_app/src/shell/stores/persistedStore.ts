import { create, type StateCreator, type StoreApi, type UseBoundStore } from 'zustand';
import { removeLegacyPreviewCacheKeys, usableLocalStorage } from '../browserStorage';

/** The one stored format of every persisted store. */
export const PERSISTED_VERSION = 0;

export interface PersistOptions<T> {
  /** Local-storage key. */
  key: string;
  /** Fields kept in memory only (besides functions, which are never stored). */
  memoryOnly?: readonly (keyof T)[];
  /**
   * Runs once after the stored state was read; answers fields to change, or
   * nothing. A change is written back like any other.
   */
  afterHydrate?: (state: T) => Partial<T> | void;
}

let legacyKeysRemoved = false;

/**
 * A zustand store whose data fields live in local storage as
 * {"state": ..., "version": 0}. The stored value is read once, synchronously,
 * at creation and merged shallowly over the defaults; every change writes the
 * whole persisted state again. Without usable storage it works in memory.
 */
export function createPersistedStore<T extends object>(
  options: PersistOptions<T>,
  creator: StateCreator<T>,
): UseBoundStore<StoreApi<T>> {
  if (!legacyKeysRemoved) {
    legacyKeysRemoved = true;
    removeLegacyPreviewCacheKeys();
  }
  const memoryOnly = new Set<PropertyKey>(options.memoryOnly ?? []);

  return create<T>()((set, get, api) => {
    const storage = usableLocalStorage();
    let persistedKeys: string[] = [];

    const write = () => {
      const state = get() as Record<string, unknown>;
      const picked: Record<string, unknown> = {};
      for (const field of persistedKeys) picked[field] = state[field];
      if (!storage) {
        console.warn(`Cobaltnest: "${options.key}" was not stored: local storage is unavailable`);
        return;
      }
      try {
        storage.setItem(options.key, JSON.stringify({ state: picked, version: PERSISTED_VERSION }));
      } catch (error) {
        console.warn(`Cobaltnest: "${options.key}" was not stored:`, error);
      }
    };

    const persistingSet: typeof set = ((partial: unknown, replace?: boolean) => {
      (set as (p: unknown, r?: boolean) => void)(partial, replace);
      write();
    }) as typeof set;
    api.setState = persistingSet;

    const defaults = creator(persistingSet, get, api);
    persistedKeys = Object.keys(defaults).filter(
      (field) => !memoryOnly.has(field) && typeof (defaults as Record<string, unknown>)[field] !== 'function',
    );

    let state = { ...defaults, ...readStored(storage, options.key, persistedKeys) } as T;
    const patch = options.afterHydrate?.(state);
    if (patch && Object.keys(patch).length > 0) {
      state = { ...state, ...patch };
      // The store is not built yet; write once it is.
      queueMicrotask(write);
    }
    return state;
  });
}

function readStored(storage: Storage | null, key: string, fields: string[]): Record<string, unknown> {
  if (!storage) return {};
  let raw: string | null;
  try {
    raw = storage.getItem(key);
  } catch {
    return {};
  }
  if (raw === null) return {};
  let parsed: unknown;
  try {
    parsed = JSON.parse(raw);
  } catch {
    console.error(`Cobaltnest: stored "${key}" is not valid JSON; defaults apply`);
    return {};
  }
  if (!isRecord(parsed) || !isRecord(parsed.state)) return {};
  if (parsed.version !== PERSISTED_VERSION) {
    console.error(
      `Cobaltnest: stored "${key}" has version ${String(parsed.version)}, expected ${PERSISTED_VERSION}; defaults apply`,
    );
    return {};
  }
  const stored = parsed.state;
  const merged: Record<string, unknown> = {};
  // Only data fields: a stored value must never replace an operation.
  for (const field of fields) {
    if (Object.prototype.hasOwnProperty.call(stored, field)) merged[field] = stored[field];
  }
  return merged;
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}
