// The phone layout's bottom bar: large buttons of equal width. Back, Add,
// Delete and Fit are editor actions (their `phoneBar` surface); Record and
// Props are the phone's own. Delete asks first, in place.
import { Check, Mic, SlidersHorizontal, X, type LucideIcon } from 'lucide-react';
import type { ReactElement } from 'react';
import { phoneBarActions, type ActionView } from '../actions';
import './phone.css';
import { PHONE_LOCAL_TEXT as T } from './messages';

export interface PhoneBottomBarProps {
  view: ActionView;
  /** The editor has an operation for the action. */
  offered: (actionId: string) => boolean;
  onAction: (actionId: string) => void;
  deleting: boolean;
  onDeletingChange: (deleting: boolean) => void;
  recordDisabled: boolean;
  onRecord: () => void;
  propsOpen: boolean;
  onToggleProps: () => void;
}

interface BarButton {
  key: string;
  order: number;
  label: string;
  title: string;
  icon: LucideIcon;
  run: () => void;
  disabled?: boolean;
  danger?: boolean;
  active?: boolean;
  tour?: string;
}

function button(b: BarButton): ReactElement {
  const classes = ['mm-mobile-bottombar__btn'];
  if (b.danger) classes.push('mm-mobile-bottombar__btn--danger');
  if (b.active) classes.push('mm-mobile-bottombar__btn--active');
  const Icon = b.icon;
  return (
    <button
      key={b.key}
      type="button"
      className={classes.join(' ')}
      title={b.title}
      data-label={b.label}
      data-tour={b.tour}
      aria-pressed={b.active === undefined ? undefined : b.active}
      disabled={b.disabled}
      onClick={b.run}
    >
      <Icon size={20} aria-hidden />
      <span>{b.label}</span>
    </button>
  );
}

export function PhoneBottomBar(props: PhoneBottomBarProps): ReactElement {
  const buttons: BarButton[] = [];
  for (const action of phoneBarActions) {
    const place = action.surfaces?.phoneBar;
    if (!place || !props.offered(action.id)) continue;
    const disabled = action.enabled ? !action.enabled(props.view) : false;
    if (action.id === 'node.delete' && props.deleting) {
      buttons.push(
        {
          key: 'confirm',
          order: place.order,
          label: T.confirm,
          title: T.confirmTip,
          icon: Check,
          danger: true,
          run: () => {
            props.onDeletingChange(false);
            props.onAction(action.id);
          },
        },
        {
          key: 'cancel',
          order: place.order,
          label: T.cancel,
          title: T.cancel,
          icon: X,
          run: () => props.onDeletingChange(false),
        },
      );
      continue;
    }
    buttons.push({
      key: action.id,
      order: place.order,
      label: place.label,
      title: place.title,
      icon: action.icon,
      disabled,
      danger: place.danger,
      tour: place.tour,
      run: action.id === 'node.delete' ? () => props.onDeletingChange(true) : () => props.onAction(action.id),
    });
  }
  buttons.push(
    {
      key: 'record',
      order: 40,
      label: T.record,
      title: T.recordTip,
      icon: Mic,
      disabled: props.recordDisabled,
      run: props.onRecord,
    },
    {
      key: 'props',
      order: 60,
      label: T.props,
      title: T.propsTip,
      icon: SlidersHorizontal,
      active: props.propsOpen,
      run: props.onToggleProps,
    },
  );
  // Stable sort: a confirmation's two buttons stay in their order.
  buttons.sort((a, b) => a.order - b.order);
  return <div className="mm-mobile-bottombar">{buttons.map(button)}</div>;
}
