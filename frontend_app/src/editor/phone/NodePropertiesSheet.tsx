// The phone's property sheet: a pager of two pages ("Content", "More"),
// both starting with "Edit text" and the colour row. Its buttons run editor
// actions (their `phoneSheet` surface); the colour row and the progress
// presets set the tapped value on the whole selection.
import { PencilLine, X } from 'lucide-react';
import { useEffect, useRef, type ReactElement } from 'react';
import { phoneSheetActions, type ActionView, type EditorAction } from '../actions';
import { PROGRESS_STEPS, type MapNode, type ProgressValue } from '../../map';
import './phone.css';
import { PHONE_LOCAL_TEXT as T, sheetTitle } from './messages';
import { nodeColours } from '../trays';

export interface NodePropertiesSheetProps {
  node: MapNode;
  view: ActionView;
  offered: (actionId: string) => boolean;
  /** Runs an action; `closes` asks for the sheet to close after it. */
  onAction: (actionId: string, closes: boolean) => void;
  page: 0 | 1;
  onPageChange: (page: 0 | 1) => void;
  onClose: () => void;
  onEditText: () => void;
  onColour: (colour: string | null) => void;
  onProgress: (value: ProgressValue | null) => void;
}

const text = (v: string | ((view: ActionView) => string), view: ActionView) => (typeof v === 'function' ? v(view) : v);

export function NodePropertiesSheet(props: NodePropertiesSheetProps): ReactElement {
  const { node, view } = props;
  const pager = useRef<HTMLDivElement>(null);

  // Opened on a page other than the first (the state outlived a layout switch): show it.
  useEffect(() => {
    const el = pager.current;
    if (el && props.page !== 0) el.scrollLeft = props.page * el.clientWidth;
    // Only when the sheet appears.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const onScroll = () => {
    const el = pager.current;
    if (!el || el.clientWidth === 0) return;
    const page = Math.round(el.scrollLeft / el.clientWidth) === 1 ? 1 : 0;
    if (page !== props.page) props.onPageChange(page);
  };
  // The page follows the scroll position; the tabs only scroll.
  const showPage = (page: 0 | 1) => {
    const el = pager.current;
    if (el) el.scrollTo({ left: page * el.clientWidth, behavior: 'smooth' });
  };

  const actionButton = (action: EditorAction) => {
    const place = action.surfaces?.phoneSheet;
    if (!place || !props.offered(action.id)) return null;
    const Icon = action.icon;
    const active = action.id === 'node.checkbox' ? Boolean(view.selectedChecked) : (action.active?.(view) ?? false);
    const classes = ['mm-mobile-props__btn'];
    if (active) classes.push('mm-mobile-props__btn--active');
    if (action.id === 'vault.publish' && view.published) classes.push('mm-mobile-props__btn--accent');
    return (
      <button
        key={action.id}
        type="button"
        className={classes.join(' ')}
        title={text(place.title, view)}
        data-action={action.id}
        disabled={action.enabled ? !action.enabled(view) : false}
        onClick={() => props.onAction(action.id, Boolean(place.closes))}
      >
        <Icon size={18} aria-hidden />
        <span>{text(place.label, view)}</span>
      </button>
    );
  };
  const pageButtons = (page: 0 | 1) =>
    phoneSheetActions.filter((a) => a.surfaces?.phoneSheet?.page === page).map(actionButton);

  const common = (
    <>
      <button type="button" className="mm-mobile-props__edit" title={T.editTextTip} onClick={props.onEditText}>
        <PencilLine size={16} aria-hidden />
        {T.editText}
      </button>
      <div className="mm-mobile-props__row-label">{T.colourRow}</div>
      <div className="mm-mobile-props__colours">
        {nodeColours.map((colour) => {
          const current = (node.color ?? null) === colour;
          return (
            <button
              key={colour ?? 'default'}
              type="button"
              className={`mm-mobile-props__swatch${current ? ' mm-mobile-props__swatch--current' : ''}${colour ? '' : ' mm-mobile-props__swatch--default'}`}
              style={colour ? { background: colour } : undefined}
              title={colour ?? T.defaultColour}
              aria-label={colour ? T.colourLabel(colour) : T.defaultColourLabel}
              aria-pressed={current}
              onClick={() => props.onColour(colour)}
            />
          );
        })}
      </div>
    </>
  );

  const progress = node.progress ?? null;
  const presets: { value: ProgressValue | null; label: string; title: string }[] = [
    { value: null, label: '✕', title: T.noProgress },
    ...PROGRESS_STEPS.map((value) => ({ value, label: `${value}%`, title: `${value}%` })),
  ];

  return (
    <div className="mm-mobile-props" role="dialog" aria-label={T.sheetLabel}>
      <div className="mm-mobile-props__head">
        <span className="mm-mobile-props__title">{sheetTitle(node.text)}</span>
        <button
          type="button"
          className="mm-mobile-props__close"
          title={T.close}
          aria-label={T.close}
          onClick={props.onClose}
        >
          <X size={18} aria-hidden />
        </button>
      </div>
      <div className="mm-mobile-props__pager" ref={pager} onScroll={onScroll}>
        <section className="mm-mobile-props__page" aria-label={T.pages[0]}>
          {common}
          <div className="mm-mobile-props__buttons">{pageButtons(0)}</div>
          <div className="mm-mobile-props__progress">
            {presets.map((p) => (
              <button
                key={p.label}
                type="button"
                className={`mm-mobile-props__chip${progress === p.value ? ' mm-mobile-props__chip--current' : ''}`}
                title={p.title}
                aria-pressed={progress === p.value}
                onClick={() => props.onProgress(p.value)}
              >
                {p.label}
              </button>
            ))}
          </div>
        </section>
        <section className="mm-mobile-props__page" aria-label={T.pages[1]}>
          {common}
          <div className="mm-mobile-props__buttons">{pageButtons(1)}</div>
        </section>
      </div>
      <div className="mm-mobile-props__tabs" role="tablist" aria-label={T.pageTabs}>
        {T.pages.map((label, i) => (
          <button
            key={label}
            type="button"
            role="tab"
            aria-selected={props.page === i}
            className={`mm-mobile-props__tab${props.page === i ? ' mm-mobile-props__tab--current' : ''}`}
            onClick={() => showPage(i === 1 ? 1 : 0)}
          >
            {label}
          </button>
        ))}
      </div>
    </div>
  );
}
