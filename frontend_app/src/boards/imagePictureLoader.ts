// Loads pictures with the browser's image element for the board's items.
import type { PictureLoader } from './items';

export function imagePictureLoader(doc: Document = document): PictureLoader {
  return {
    load(url, anonymous, done) {
      const img = doc.createElement('img');
      if (anonymous) img.crossOrigin = 'anonymous';
      img.onload = () => done(img);
      // A failed load keeps the placeholder.
      img.onerror = () => {};
      img.src = url;
    },
  };
}
