// The phone layout's open states. They live with the editor, not with the
// bars, so they survive a switch to the desktop layout and back.
import { useCallback, useState } from 'react';

export interface PhoneSheets {
  propsOpen: boolean;
  page: 0 | 1;
  deleting: boolean;
  setPage: (page: 0 | 1) => void;
  setDeleting: (deleting: boolean) => void;
  /** "Props": shows or hides the sheet, back on its first page. */
  toggleProps: () => void;
  /** A long press on a node: the sheet on its first page. */
  openProps: () => void;
  closeProps: () => void;
}

export function usePhoneSheets(): PhoneSheets {
  const [propsOpen, setPropsOpen] = useState(false);
  const [page, setPage] = useState<0 | 1>(0);
  const [deleting, setDeleting] = useState(false);
  const toggleProps = useCallback(() => {
    setPage(0);
    setPropsOpen((open) => !open);
  }, []);
  const openProps = useCallback(() => {
    setPage(0);
    setPropsOpen(true);
  }, []);
  const closeProps = useCallback(() => setPropsOpen(false), []);
  return { propsOpen, page, deleting, setPage, setDeleting, toggleProps, openProps, closeProps };
}
