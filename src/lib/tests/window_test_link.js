// A launch with no program for web links: a link over the whole page, which
// the test clicks, opens a new window as a link with target _blank does,
// and the window has to say it could not be opened.
const link = document.createElement('a');
link.href = 'https://example.org/cbn-window-test';
link.target = '_blank';
link.textContent = 'a link';
link.style.cssText = 'position:fixed;inset:0;z-index:2147483647;display:block;background:#0f172a';
document.body.appendChild(link);
return { link: true };
