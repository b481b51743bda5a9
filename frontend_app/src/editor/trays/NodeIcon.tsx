import { lookupIcon } from '../../map';

export interface NodeIconProps {
  name: string;
  size?: number;
  color?: string;
  className?: string;
}

/** The registry's drawing of an icon; a name the registry does not know draws nothing. */
export function NodeIcon({ name, size = 16, color, className }: NodeIconProps) {
  const Drawing = lookupIcon(name);
  if (!Drawing) return null;
  return <Drawing size={size} color={color} className={className} aria-hidden />;
}
