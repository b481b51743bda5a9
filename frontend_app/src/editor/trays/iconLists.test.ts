import { describe, expect, it } from 'vitest';
import { ICON_NAMES } from '../../map';
import { colourFamilies, nodeColours, trayColours } from './colours';
import { iconLabel, pickerIcons, trayIcons, traysAt } from './iconLists';

const NAMES = ['Star', 'Heart', 'Flag', 'FlagOff', 'ArrowRight'];

describe('icon lists', () => {
  it.each([
    ['', [], { favourites: [], icons: NAMES }],
    ['', ['Flag', 'Star'], { favourites: ['Flag', 'Star'], icons: ['Heart', 'FlagOff', 'ArrowRight'] }],
    // A favourite that matches the query is neither shown nor listed.
    ['  FLAG ', ['Flag'], { favourites: [], icons: ['FlagOff'] }],
    ['zzz', ['Flag'], { favourites: [], icons: [] }],
  ])('the tray for %j with favourites %j', (query, favourites, expected) => {
    expect(trayIcons(query, favourites, NAMES)).toEqual(expected);
  });

  it('filters the picker on the lower-cased text, a blank field keeping all', () => {
    expect(pickerIcons('AR', NAMES)).toEqual(['Star', 'Heart', 'ArrowRight']);
    expect(pickerIcons('   ', NAMES)).toEqual(NAMES);
    expect(pickerIcons('', ICON_NAMES)).toHaveLength(ICON_NAMES.length);
  });

  it.each([
    ['ArrowRight', 'Arrow Right'],
    ['Star', 'Star'],
    ['QrCode', 'Qr Code'],
    ['Volume2', 'Volume2'],
  ])('labels %s as %j', (name, label) => expect(iconLabel(name)).toBe(label));
});

describe('tray placement and colour lists', () => {
  const on = (colour: 'top' | 'left' | 'right' | 'bottom', icon: typeof colour) => ({
    colourTrayEnabled: true,
    colourTrayPosition: colour,
    iconTrayEnabled: true,
    iconTrayPosition: icon,
  });

  it('puts the colour tray first when both share a side, and nothing on an empty side', () => {
    expect(traysAt('left', on('left', 'left'))).toEqual(['colour', 'icon']);
    expect(traysAt('top', on('left', 'left'))).toEqual([]);
    expect(traysAt('right', { ...on('right', 'right'), colourTrayEnabled: false })).toEqual(['icon']);
  });

  it('holds the listed colours in the stored form', () => {
    expect(trayColours).toHaveLength(54);
    expect(new Set(trayColours).size).toBe(54);
    expect(nodeColours).toHaveLength(9);
    expect(colourFamilies.map((f) => f.label)).toEqual(['Red', 'Green', 'Blue', 'Purple', 'Teal']);
    for (const c of [...trayColours, ...colourFamilies.flatMap((f) => f.shades), ...nodeColours.slice(1)]) {
      expect(c).toMatch(/^#[0-9a-f]{6}$/);
    }
  });
});
