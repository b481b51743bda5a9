import { useEffect, useState } from 'react';
import { createPortal } from 'react-dom';
import { CARD_WIDTH, placeCard, type Rect } from './tourSteps';
import './onboarding.css';

export interface TourStepProps {
  targetSelector: string;
  stepLabel: string;
  title: string;
  body: string;
  nextLabel?: string;
  onNext: () => void;
  onSkip: () => void;
}

/** A step gives up when its target has not appeared in this time, so no card floats over nothing. */
export const TARGET_WAIT_MS = 4000;

export function TourStep({
  targetSelector,
  stepLabel,
  title,
  body,
  nextLabel = 'Next',
  onNext,
  onSkip,
}: TourStepProps) {
  const [rect, setRect] = useState<Rect | null>(null);
  const [view, setView] = useState({ width: window.innerWidth, height: window.innerHeight });

  useEffect(() => {
    let target: Element | null = null;
    let frame = 0;
    let last = '';
    const measure = () => {
      if (!target) return;
      const r = target.getBoundingClientRect();
      const key = `${r.top} ${r.left} ${r.right} ${r.bottom} ${window.innerWidth} ${window.innerHeight}`;
      if (key === last) return;
      last = key;
      setRect({ top: r.top, left: r.left, right: r.right, bottom: r.bottom, width: r.width });
      setView({ width: window.innerWidth, height: window.innerHeight });
    };
    // Looked at every frame: a sheet or panel opening moves the target without a resize or scroll.
    const look = () => {
      target = document.querySelector(targetSelector);
      if (target) measure();
      frame = requestAnimationFrame(look);
    };
    look();
    const giveUp = window.setTimeout(() => {
      if (!target) onSkip();
    }, TARGET_WAIT_MS);
    window.addEventListener('resize', measure);
    window.addEventListener('scroll', measure, true);
    return () => {
      cancelAnimationFrame(frame);
      window.clearTimeout(giveUp);
      window.removeEventListener('resize', measure);
      window.removeEventListener('scroll', measure, true);
    };
  }, [targetSelector, onSkip]);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') onSkip();
    };
    document.addEventListener('keydown', onKey);
    return () => document.removeEventListener('keydown', onKey);
  }, [onSkip]);

  if (!rect) return null;
  const place = placeCard(rect, view.width, view.height);
  return createPortal(
    <div className="cbn-tour">
      <div
        className="cbn-tour__ring"
        style={{ top: rect.top - 4, left: rect.left - 4, width: rect.width + 8, height: rect.bottom - rect.top + 8 }}
      />
      <div
        className={place.above ? 'cbn-tour__card cbn-tour__card--above' : 'cbn-tour__card'}
        role="dialog"
        aria-label={title}
        style={{
          width: CARD_WIDTH,
          left: place.left,
          ...(place.above ? { bottom: view.height - (place.bottom ?? 0) } : { top: place.top }),
        }}
      >
        <span className="cbn-tour__arrow" style={{ left: place.arrowLeft }} aria-hidden="true" />
        <div className="cbn-tour__head">
          <span className="cbn-tour__label">{stepLabel}</span>
          <button type="button" className="cbn-tour__skip" onClick={onSkip}>
            Skip tour
          </button>
        </div>
        <h2 className="cbn-tour__title">{title}</h2>
        <p className="cbn-tour__body">{body}</p>
        <button type="button" className="cbn-btn cbn-btn--primary cbn-btn--block" onClick={onNext}>
          {nextLabel}
        </button>
      </div>
    </div>,
    document.body,
  );
}
