import { DEFAULT_LABEL_COLOR, type UserLabel } from '../vault/meta';

export function labelColor(library: readonly UserLabel[], name: string): string {
  return library.find((l) => l.name === name)?.color ?? DEFAULT_LABEL_COLOR;
}

export function LabelChip({ name, color }: { name: string; color: string }) {
  return (
    <span className="cbn-chip" style={{ background: `${color}22`, borderColor: `${color}66`, color }}>
      <span className="cbn-chip__dot" style={{ background: color }} />
      {name}
    </span>
  );
}
