import { errorText as sharedErrorText } from '../shared';
import type { ReactNode } from 'react';

/** A titled block of a settings tab; every block after the first has a rule above it. */
export function SettingsSection({
  title,
  action,
  children,
}: {
  title: string;
  action?: ReactNode;
  children: ReactNode;
}) {
  return (
    <section className="cbn-settings-section">
      <div className="cbn-settings-section__head">
        <h3 className="cbn-settings-section__title">{title}</h3>
        {action}
      </div>
      {children}
    </section>
  );
}

export function ErrorLine({ text }: { text: string }) {
  return text ? (
    <p className="cbn-settings-error" role="alert">
      {text}
    </p>
  ) : null;
}

export const errorText = (error: unknown, fallback = 'Something went wrong') => sharedErrorText(error, fallback);
