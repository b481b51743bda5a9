import { describe, expect, it } from 'vitest';
import { datesToSave, firstDisplayLine, labelAddition, vaultChoices, webLinkDraft } from './nodeDetails';

describe('node detail rules', () => {
  it.each([
    ['', '', { start: null, end: null }],
    ['2026-12-01T09:00', '', { start: '2026-12-01T09:00', end: null }],
    // No rule ties the end to the start.
    ['2026-12-05T09:00', '2026-12-01T09:00', { start: '2026-12-05T09:00', end: '2026-12-01T09:00' }],
  ])('dates %j, %j save as %j', (start, end, saved) => expect(datesToSave(start, end)).toEqual(saved));

  it.each([
    ['', 'x', { ok: false, error: null }],
    ['   ', '', { ok: false, error: null }],
    [' https://a.example ', ' Docs ', { ok: true, link: { url: 'https://a.example', label: 'Docs' } }],
    ['ftp://files.example', '', { ok: true, link: { url: 'ftp://files.example', label: '' } }],
    ['localhost:8080/x', '', { ok: true, link: { url: 'localhost:8080/x', label: '' } }],
    ['javascript:alert(1)', '', { ok: false, error: 'Links starting with "javascript:" cannot be added' }],
    ['DATA:text/html,x', '', { ok: false, error: 'Links starting with "data:" cannot be added' }],
  ])('the URL %j with label %j gives %j', (url, label, draft) => expect(webLinkDraft(url, label)).toEqual(draft));

  const library = [{ name: 'work', color: '#ef4444' }];
  it.each([
    ['   ', [], null],
    ['Work ', [], { name: 'work', toLibrary: false, toNode: true }],
    ['work', ['work'], { name: 'work', toLibrary: false, toNode: false }],
    [' Home', ['work'], { name: 'home', toLibrary: true, toNode: true }],
  ])('adding %j to a node with %j gives %j', (text, tags, addition) => {
    expect(labelAddition(text, library, tags)).toEqual(addition);
  });

  const vaults = [
    { id: 'self', title: 'This map' },
    { id: 'v2', title: 'Garden plans' },
    { id: 'v3', title: 'Budget' },
  ];
  it.each([
    [[vaults[0]!], '', [], 'No other vaults to link to yet.'],
    [vaults, '', ['v2', 'v3'], null],
    [vaults, '  GARDEN ', ['v2'], null],
    [vaults, 'this map', [], 'No vaults match that search.'],
    [vaults, 'zzz', [], 'No vaults match that search.'],
  ])('lists %j for the query %j', (list, query, ids, empty) => {
    const found = vaultChoices(list, 'self', query);
    expect(found.items.map((v) => v.id)).toEqual(ids);
    expect(found.empty).toBe(empty);
  });

  it.each([
    ['[Attachment: a.pdf](attachment://f1)\nTrip', 'Trip'],
    ['Plans\nmore', 'Plans'],
    ['', null],
  ])('titles %j as %j', (text, line) => expect(firstDisplayLine(text)).toBe(line));
});
