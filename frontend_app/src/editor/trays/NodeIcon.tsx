import { createElement } from 'react';
import { lookupIcon } from '../../map';

export interface NodeIconProps {
  name: string;
  size?: number;
  color?: string;
  className?: string;
}

/** The registry's drawing of an icon; a name the registry does not know draws nothing. */
export function NodeIcon({ name, size = 16, color, className }: NodeIconProps) {
  // The registry's drawings are fixed components, looked up, never made here.
  const drawing = lookupIcon(name);
  return drawing ? createElement(drawing, { size, color, className, 'aria-hidden': true }) : null;
}
