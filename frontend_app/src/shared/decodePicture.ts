// The browser's picture decoder: an ImageBitmap where the browser has one,
// else an <img> element decoded from a short-lived address.

export interface DecodedPicture {
  image: CanvasImageSource;
  width: number;
  height: number;
  /** Releases the decoded pixels; call once drawing is done. */
  close(): void;
}

export async function decodePicture(file: Blob): Promise<DecodedPicture> {
  if (typeof createImageBitmap === 'function') {
    const bitmap = await createImageBitmap(file);
    return { image: bitmap, width: bitmap.width, height: bitmap.height, close: () => bitmap.close() };
  }
  const url = URL.createObjectURL(file);
  try {
    const img = new Image();
    img.src = url;
    await img.decode();
    return { image: img, width: img.naturalWidth, height: img.naturalHeight, close: () => {} };
  } finally {
    URL.revokeObjectURL(url);
  }
}
