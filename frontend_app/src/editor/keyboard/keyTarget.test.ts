import { afterEach, describe, expect, it } from 'vitest';
import { classifyKeyTarget, modalIsOpen } from './keyTarget';

afterEach(() => {
  document.body.innerHTML = '';
});

describe('classifyKeyTarget', () => {
  it.each([
    ['<input id="t">', 'textField'],
    ['<textarea id="t"></textarea>', 'textField'],
    ['<div class="mm-toolbar"><button id="t">Child</button></div>', 'control'],
    ['<a id="t" href="/vaults">Back</a>', 'control'],
    ['<select id="t"><option>a</option></select>', 'control'],
    ['<div role="switch" id="t" tabindex="0"></div>', 'control'],
    ['<button><span id="t">inside a button</span></button>', 'control'],
    ['<div contenteditable="true" id="t"></div>', 'control'],
    ['<div class="mm-notes-modal"><div class="cm-content" contenteditable="true" id="t"></div></div>', 'noteEditor'],
    ['<div class="mm-canvas-wrap"><svg class="mm-canvas" id="t" tabindex="0"></svg></div>', 'map'],
    ['<div class="mm-note-hover" id="t" tabindex="-1"></div>', 'map'],
  ])('%s → %s', (html, kind) => {
    document.body.innerHTML = html;
    const el = document.getElementById('t') as HTMLElement;
    // jsdom does not compute isContentEditable; stand in for the browser.
    if (el.getAttribute('contenteditable') === 'true') Object.defineProperty(el, 'isContentEditable', { value: true });
    expect(classifyKeyTarget(el)).toBe(kind);
  });

  it('treats the page body and no target as the map', () => {
    expect(classifyKeyTarget(document.body)).toBe('map');
    expect(classifyKeyTarget(null)).toBe('map');
  });
});

describe('modalIsOpen', () => {
  it.each([
    ['<div role="dialog" aria-modal="true">Delete this version?</div>', true],
    ['<div class="mm-version-panel--overlay"></div>', true],
    ['<div role="dialog">a card that is not modal</div>', false],
    ['<div class="mm-notes-modal" role="dialog" aria-modal="true"></div>', false],
    ['', false],
  ])('%s → %s', (html, open) => {
    document.body.innerHTML = html;
    expect(modalIsOpen()).toBe(open);
  });
});
