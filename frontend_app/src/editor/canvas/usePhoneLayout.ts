import { useEffect, useState } from 'react';
import { PHONE_MEDIA_QUERY } from './constants';

function matches(): boolean {
  try {
    return typeof window !== 'undefined' && Boolean(window.matchMedia?.(PHONE_MEDIA_QUERY).matches);
  } catch {
    return false;
  }
}

/** True while the viewport is phone-sized, followed live as the window changes. */
export function usePhoneLayout(): boolean {
  const [phone, setPhone] = useState(matches);
  useEffect(() => {
    if (typeof window === 'undefined' || !window.matchMedia) return;
    const query = window.matchMedia(PHONE_MEDIA_QUERY);
    const update = () => setPhone(query.matches);
    update();
    query.addEventListener?.('change', update);
    return () => query.removeEventListener?.('change', update);
  }, []);
  return phone;
}
