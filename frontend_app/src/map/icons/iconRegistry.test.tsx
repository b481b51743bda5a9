import { render } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { ICON_NAMES, lookupIcon } from './iconRegistry';

describe('icon registry', () => {
  it('offers 120 distinct names, starting and ending as the picker shows them', () => {
    expect(ICON_NAMES).toHaveLength(120);
    expect(new Set(ICON_NAMES).size).toBe(120);
    expect([ICON_NAMES[0], ICON_NAMES[24], ICON_NAMES[119]]).toEqual(['Star', 'X', 'Layout']);
  });

  it.each([...ICON_NAMES, 'bus', 'circlealert', 'flower2', 'helpcircle'])('%s draws an outline', (name) => {
    const Icon = lookupIcon(name);
    expect(Icon).not.toBeNull();
    const { container } = render(<svg>{Icon && <Icon />}</svg>);
    const drawing = container.querySelector('svg > svg');
    expect(drawing?.getAttribute('viewBox')).toBe('0 0 24 24');
    expect(drawing?.getAttribute('stroke')).toBe('currentColor');
    expect(drawing?.querySelectorAll('path, circle, rect, line, polyline, polygon, ellipse').length).toBeGreaterThan(0);
  });

  it('ignores case and punctuation, and knows the aliases', () => {
    const triangle = lookupIcon('AlertTriangle');
    expect(lookupIcon('alert-triangle')).toBe(triangle);
    expect(lookupIcon('alert triangle')).toBe(triangle);
    expect(lookupIcon('bus')).toBe(lookupIcon('Car'));
    expect(lookupIcon('circlealert')).toBe(lookupIcon('AlertCircle'));
    expect(lookupIcon('flower-2')).toBe(lookupIcon('Flower2'));
  });

  it.each(['morehorizontal', 'morevertical', 'NoSuchIcon', '', null, undefined])('finds nothing for %j', (name) => {
    expect(lookupIcon(name)).toBeNull();
  });
});
