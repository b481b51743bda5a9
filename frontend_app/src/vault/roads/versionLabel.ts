import type { VersionRecord } from '../../api';

/** A stored time as the user's local date and time; the text itself when it is not a time. */
export function localDateTime(iso: string): string {
  const date = new Date(iso);
  return Number.isNaN(date.getTime()) ? iso : date.toLocaleString();
}

/** A stored time as the user's local date. */
export function localDate(iso: string): string {
  const date = new Date(iso);
  return Number.isNaN(date.getTime()) ? iso : date.toLocaleDateString();
}

/** The date form of the label: local mode, or when the version list cannot be read. */
export function dateVersionLabel(updatedAt: string): string {
  return `v ${localDate(updatedAt)}`;
}

/**
 * How many versions the vault has had: the record's own count, the highest
 * version number and the length of the list, whichever is largest. Versions
 * pruned by the version limit still count through the first two.
 */
export function versionCount(versions: readonly VersionRecord[], recordTotal?: number | null): number {
  let highest = 0;
  for (const v of versions) {
    if (typeof v.version_number === 'number' && v.version_number > highest) highest = v.version_number;
  }
  const total = typeof recordTotal === 'number' && Number.isFinite(recordTotal) ? recordTotal : 0;
  return Math.max(total, highest, versions.length);
}

export interface VersionLabelInput {
  localMode: boolean;
  updatedAt: string;
  /** The version list, or null when it could not be read (never read in local mode). */
  versions: readonly VersionRecord[] | null;
  recordTotal?: number | null;
  /** The version the route asks for, if any. */
  requestedVersionId?: string | null;
  /** The record's current stored version. */
  currentVersionId?: string | null;
}

/** "v7" for the current version, "v3" for an older one, "v 12/15/2026" in the date form. */
export function versionLabel(input: VersionLabelInput): string {
  if (input.localMode || input.versions === null) return dateVersionLabel(input.updatedAt);
  const count = versionCount(input.versions, input.recordTotal);
  const requested = input.requestedVersionId;
  if (!requested || requested === input.currentVersionId) return `v${count}`;
  const version = input.versions.find((v) => v.version_id === requested);
  if (!version || version.is_latest) return `v${count}`;
  return `v${typeof version.version_number === 'number' ? version.version_number : count}`;
}
