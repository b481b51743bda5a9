import {
  ArrowLeft,
  Cable,
  FileText,
  Hand,
  History,
  Image,
  Maximize,
  Moon,
  MousePointer2,
  StickyNote,
  Sun,
} from 'lucide-react';
import type { ReactNode } from 'react';
import { STRING_COLORS, type BoardBackground } from '../boardDocument';
import type { BoardTool } from '../gestures';
import { BOARD_VIEW_TEXTS as T, TOOLS } from './messages';
import { backgroundName, saveButtonOf, type SaveButtonInput } from './boardViewState';

const TOOL_ICONS: Record<BoardTool, ReactNode> = {
  select: <MousePointer2 size={16} aria-hidden />,
  pan: <Hand size={16} aria-hidden />,
  card: <StickyNote size={16} aria-hidden />,
  image: <Image size={16} aria-hidden />,
  pdf: <FileText size={16} aria-hidden />,
  connect: <Cable size={16} aria-hidden />,
};

export interface BoardToolbarProps extends SaveButtonInput {
  title: string;
  versionLabel: string;
  tool: BoardTool;
  stringColor: string;
  zoom: number;
  background: BoardBackground | null;
  lightTheme: boolean;
  onBack?: () => void;
  onShowHistory?: () => void;
  historyOpen?: boolean;
  onTool: (tool: BoardTool) => void;
  onStringColor: (name: string) => void;
  onFit: () => void;
  onToggleBackground: () => void;
  onToggleTheme: () => void;
  onSave: () => void;
  /** The background popover, placed under its button. */
  backgroundPopover: ReactNode;
}

export function BoardToolbar(p: BoardToolbarProps) {
  const save = saveButtonOf(p);
  return (
    <div className="cbn-board__toolbar" role="toolbar" aria-label="Board tools">
      <div className="cbn-board__group">
        {p.onBack && (
          <button
            type="button"
            className="cbn-board__btn"
            title={T.backToLobby}
            aria-label={T.backToLobby}
            onClick={p.onBack}
          >
            <ArrowLeft size={16} aria-hidden />
          </button>
        )}
        <span className="cbn-board__title" title={p.title}>
          {p.title}
        </span>
        {p.versionLabel && <span className="cbn-board__version">{p.versionLabel}</span>}
        {p.onShowHistory && (
          <button
            type="button"
            className={`cbn-board__btn${p.historyOpen ? ' is-active' : ''}`}
            title={T.history}
            aria-label={T.history}
            aria-pressed={p.historyOpen === true}
            onClick={p.onShowHistory}
          >
            <History size={16} aria-hidden />
          </button>
        )}
      </div>
      <div className="cbn-board__group">
        {TOOLS.map((t) => (
          <button
            key={t.tool}
            type="button"
            className={`cbn-board__btn cbn-board__tool${p.tool === t.tool ? ' is-active' : ''}`}
            title={`${t.title} (${t.key})`}
            aria-pressed={p.tool === t.tool}
            onClick={() => p.onTool(t.tool)}
          >
            {TOOL_ICONS[t.tool]}
            <span className="cbn-board__short">{t.short}</span>
          </button>
        ))}
      </div>
      <span className="cbn-board__sep" aria-hidden />
      <div className="cbn-board__group" role="group" title={T.connectionColour} aria-label={T.connectionColour}>
        {STRING_COLORS.map((c) => (
          <button
            key={c.name}
            type="button"
            className={`cbn-board__swatch${p.stringColor === c.name ? ' is-chosen' : ''}`}
            style={{ background: c.value }}
            title={c.name}
            aria-label={c.name}
            aria-pressed={p.stringColor === c.name}
            onClick={() => p.onStringColor(c.name)}
          />
        ))}
      </div>
      <span className="cbn-board__sep" aria-hidden />
      <div className="cbn-board__group">
        <button type="button" className="cbn-board__btn" title={T.fit} aria-label={T.fit} onClick={p.onFit}>
          <Maximize size={16} aria-hidden />
        </button>
        <span className="cbn-board__zoom" data-testid="board-zoom">
          {Math.round(p.zoom * 100)}%
        </span>
      </div>
      <span className="cbn-board__sep" aria-hidden />
      <div className="cbn-board__group cbn-board__bg-anchor">
        <button
          type="button"
          className="cbn-board__btn"
          title={`${T.backgroundTitle}${backgroundName(p.background)}`}
          onClick={(e) => {
            e.stopPropagation();
            p.onToggleBackground();
          }}
        >
          {T.backgroundButton}
        </button>
        {p.backgroundPopover}
      </div>
      <div className="cbn-board__group cbn-board__end">
        <button
          type="button"
          className="cbn-board__btn"
          title={p.lightTheme ? T.darkMode : T.lightMode}
          aria-label={p.lightTheme ? T.darkMode : T.lightMode}
          onClick={p.onToggleTheme}
        >
          {p.lightTheme ? <Moon size={16} aria-hidden /> : <Sun size={16} aria-hidden />}
        </button>
        <button
          type="button"
          className={`cbn-board__save cbn-board__save--${save.tone}`}
          title={save.tip}
          disabled={save.disabled}
          onClick={p.onSave}
        >
          {save.text}
        </button>
      </div>
    </div>
  );
}
