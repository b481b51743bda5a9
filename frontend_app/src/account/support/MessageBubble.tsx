import { memo, useMemo, type MouseEvent } from 'react';
import type { ThreadMessage } from '../../api';
import { handleRenderedLinkClick } from '../../links';
import { formatMessageTime } from './messageText';
import { SUPPORT_TEXTS } from './messages';
import { renderMessageMarkdown } from './renderMessageMarkdown';

export interface ShownMessage extends ThreadMessage {
  bodyText: string;
}

function onBodyClick(event: MouseEvent<HTMLDivElement>) {
  // A link never navigates the app: web and mail addresses open outside it.
  handleRenderedLinkClick(event);
}

// Memoised per message: a reply re-renders only the new bubble.
export const MessageBubble = memo(function MessageBubble({ message }: { message: ShownMessage }) {
  const fromSupport = message.sender === 'admin';
  const html = useMemo(() => renderMessageMarkdown(message.bodyText), [message.bodyText]);
  const name = fromSupport ? message.sender_label || SUPPORT_TEXTS.support : SUPPORT_TEXTS.you;
  return (
    <div className={`cbn-inbox-bubble${fromSupport ? ' cbn-inbox-bubble--support' : ''}`} data-sender={message.sender}>
      <div className="cbn-inbox-bubble__head">
        <strong>{name}</strong>
        <span className="cbn-inbox-muted">{formatMessageTime(message.created_at)}</span>
      </div>
      <div className="message-markdown" onClick={onBodyClick} dangerouslySetInnerHTML={{ __html: html }} />
    </div>
  );
});
