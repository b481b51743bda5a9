import { describe, expect, it } from 'vitest';
describe('toolchain', () => {
  it('runs under jsdom with UTC', () => {
    expect(typeof document).toBe('object');
    expect(new Date(0).getTimezoneOffset()).toBe(0);
  });
});
