import { useState } from 'react';
import { SUPPORT_TEXTS } from './messages';
import { renderMessageMarkdown } from './renderMessageMarkdown';
import { MESSAGE_BODY_MAX } from './supportTopics';

export interface MarkdownComposerProps {
  value: string;
  onChange: (value: string) => void;
  placeholder: string;
  rows: number;
}

export function MarkdownComposer({ value, onChange, placeholder, rows }: MarkdownComposerProps) {
  const [previewing, setPreviewing] = useState(false);
  return (
    <div className="cbn-md-composer">
      <div className="cbn-md-composer__bar">
        <span className="cbn-md-composer__caption">{SUPPORT_TEXTS.markdownSupported}</span>
        <button type="button" className="cbn-inbox-link-btn" onClick={() => setPreviewing((p) => !p)}>
          {previewing ? SUPPORT_TEXTS.edit : SUPPORT_TEXTS.preview}
        </button>
      </div>
      {previewing ? (
        <div
          className="cbn-md-composer__preview message-markdown"
          style={{ minHeight: `${rows * 1.6}rem` }}
          dangerouslySetInnerHTML={{ __html: renderMessageMarkdown(value) }}
        />
      ) : (
        <textarea
          className="cbn-inbox-input cbn-md-composer__text"
          value={value}
          rows={rows}
          maxLength={MESSAGE_BODY_MAX}
          placeholder={placeholder}
          onChange={(e) => onChange(e.target.value)}
        />
      )}
    </div>
  );
}
