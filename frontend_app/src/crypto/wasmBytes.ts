// The build inlines small WebAssembly modules as data: addresses (a worker on
// the desktop's own scheme cannot fetch them); the development server hands
// out paths, fetched from itself.
export async function bytesOf(url: string): Promise<ArrayBuffer> {
  if (!url.startsWith('data:')) return (await fetch(url)).arrayBuffer();
  const text = atob(url.slice(url.indexOf(',') + 1));
  const out = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i += 1) out[i] = text.charCodeAt(i);
  return out.buffer;
}
