/** Shown full screen while a page's code loads. */
export function LoadingSpinner() {
  return (
    <div className="cbn-page-loading" role="status" aria-label="Loading">
      <div className="cbn-spinner" />
    </div>
  );
}
