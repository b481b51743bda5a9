import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';

const css = (name: string) => readFileSync(join(__dirname, name), 'utf8');

/** The declarations of the first rule whose selector list is exactly `selector`. */
function declarations(text: string, selector: string): Record<string, string> {
  const at = text.indexOf(`${selector} {`);
  if (at < 0) throw new Error(`no rule ${selector}`);
  const body = text.slice(text.indexOf('{', at) + 1, text.indexOf('}', at));
  return Object.fromEntries(
    body
      .split(';')
      .map((d) => d.split(':').map((p) => p.trim()))
      .filter((p): p is [string, string] => p.length === 2 && p[0] !== ''),
  );
}

/** A colour of the rule, its custom property looked up in a theme's tokens. */
function resolve(value: string, tokens: Record<string, string>): string {
  const custom = /^var\((--[\w-]+)\)$/.exec(value);
  return custom ? resolve(tokens[custom[1]!] ?? '', tokens) : value;
}

function luminance(hex: string): number {
  const digits = hex.replace('#', '');
  const full = digits.length === 3 ? [...digits].map((d) => d + d).join('') : digits;
  const [r, g, b] = [0, 2, 4].map((i) => {
    const c = parseInt(full.slice(i, i + 2), 16) / 255;
    return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
  }) as [number, number, number];
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

const contrast = (a: string, b: string) => {
  const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x) as [number, number];
  return (hi + 0.05) / (lo + 0.05);
};

describe('the danger button', () => {
  const tokens = css('tokens.css');
  const themes: Record<string, Record<string, string>> = {
    dark: declarations(tokens, ':root'),
    light: { ...declarations(tokens, ':root'), ...declarations(tokens, ':root.light') },
  };
  const rule = declarations(css('buttons.css'), '.cbn-btn--danger');

  it.each(Object.keys(themes))('reads at WCAG AA (4.5:1) in the %s theme', (theme) => {
    const background = resolve(rule.background ?? '', themes[theme]!);
    const text = resolve(rule.color ?? '', themes[theme]!);
    expect(contrast(background, text)).toBeGreaterThanOrEqual(4.5);
  });
});
