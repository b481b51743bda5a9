import { render, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { RELEASE_NOTES } from './releaseNotes';
import { releaseDateText } from './settingsRules';
import { WhatsNewTab } from './WhatsNewTab';

// Runs with TZ=America/Los_Angeles (see the west-of-utc test project): there
// midnight UTC is still the day before.
describe('release dates west of UTC', () => {
  it('runs in a zone where midnight UTC is the evening before', () => {
    expect(new Date('2026-11-08T00:00:00Z').getDate()).toBe(7);
  });

  it.each([
    ['2026-11-08', 'November 8, 2026'],
    ['2026-05-20', 'May 20, 2026'],
    ['2026-09-01', 'September 1, 2026'],
    ['not a date', 'not a date'],
  ])('%s reads %s', (iso, shown) => expect(releaseDateText(iso, 'en-US')).toBe(shown));

  it("shows every release of What's New on its own day", () => {
    render(<WhatsNewTab />);
    const newest = screen.getByRole('heading', { name: 'Version 0.6.15' }).parentElement as HTMLElement;
    const utcDay = new Date(Date.UTC(2026, 10, 8)).toLocaleDateString(undefined, {
      year: 'numeric',
      month: 'long',
      day: 'numeric',
      timeZone: 'UTC',
    });
    expect(newest.textContent).toContain(utcDay);
    expect(screen.getAllByRole('article')).toHaveLength(RELEASE_NOTES.length);
  });
});
