// The board editing view: a toolbar over a full-size canvas, with a context
// menu, an item editor, a string editor and a background chooser. It builds
// the scene, engine and controller for the document it is given, carries
// out the controller's requests and hands every change on as a whole
// document. It knows nothing of encryption or storage: chosen files go to
// the page, which answers what to put into the items.
import { errorText } from '../../shared';
import { forwardRef, useCallback, useEffect, useImperativeHandle, useRef, useState, type ReactNode } from 'react';
import { useThemeStore } from '../../shell';
import { STRING_COLORS, type BoardBackground, type BoardDocument } from '../boardDocument';
import { BoardController } from '../BoardController';
import { BoardEngine } from '../BoardEngine';
import { BoardScene } from '../BoardScene';
import type { BoardTool } from '../gestures';
import { imagePictureLoader } from '../imagePictureLoader';
import { isPictureItem, type BoardConnection, type BoardItem } from '../items';
import { BackgroundPopover, BoardContextMenu, type ContextMenuState } from './BoardMenus';
import { ItemEditor, StringEditor, type ItemDraft, type StringDraft } from './BoardDialogs';
import { BoardToolbar } from './BoardToolbar';
import { boardDocumentOf, labelOfFile } from './boardViewState';
import { BOARD_VIEW_TEXTS as T, NOTICE_MS } from './messages';
import './boardView.css';

export interface PickedPicture {
  storedSrc: string;
  displaySrc: string;
}

export interface PickedPdf {
  storedSrc: string;
  thumbnailSrc: string;
  pageCount: number;
}

export interface BoardCanvasProps {
  title: string;
  versionLabel: string;
  /** Read once, when the view is built. */
  data: BoardDocument;
  isDirty: boolean;
  saving: boolean;
  saveMsg: string | null;
  error: string | null;
  resolvedImageSrcs: Readonly<Record<string, string>>;
  onPickImage: (file: File) => Promise<PickedPicture>;
  onPickPdf: (file: File) => Promise<PickedPdf>;
  /** A stored file nothing refers to any more (its item went away during the upload). */
  onDiscardFile?: (storedSrc: string) => void;
  onBack?: () => void;
  onSave: (document: BoardDocument) => void;
  /** The Save button; without it the button reports the document like any change. */
  onSaveRequest?: (document: BoardDocument) => void;
  onShowHistory?: () => void;
  historyOpen?: boolean;
  /** Panels laid over the canvas (the version history). */
  children?: ReactNode;
}

export interface BoardCanvasHandle {
  /** The canvas as a WebP picture, or null when there is none. */
  captureCanvas: () => Promise<Blob | null>;
}

interface Built {
  engine: BoardEngine;
  scene: BoardScene;
  controller: BoardController;
}

type PictureRequest = { type: 'add'; x: number; y: number } | { type: 'replace'; item: BoardItem; label: string };

const CARD_OFFSET = { x: 120, y: 80 };
/** The zoom a board without a saved view opens at, at most (the F key's fit may go to 2). */
const OPEN_FIT_MAX_ZOOM = 1;
const MENU_PICTURE_OFFSET = { x: 100, y: 90 };

export const BoardCanvas = forwardRef<BoardCanvasHandle, BoardCanvasProps>(function BoardCanvas(props, ref) {
  const themeMode = useThemeStore((s) => s.mode);
  const toggleTheme = useThemeStore((s) => s.toggleMode);
  const lightTheme = themeMode === 'light';

  const canvasRef = useRef<HTMLCanvasElement>(null);
  const imageField = useRef<HTMLInputElement>(null);
  const pdfField = useRef<HTMLInputElement>(null);
  const built = useRef<Built | null>(null);
  // The props as of the last render, for callbacks the engine holds.
  const latest = useRef(props);
  latest.current = props;

  const [tool, setTool] = useState<BoardTool>('select');
  // An adding tool waits for a click on an empty spot; say so, or a click on
  // the selected card (which only moves it) looks like the tool did nothing.
  const armedHint = tool === 'card' || tool === 'image' || tool === 'pdf' ? T.placeHint[tool] : null;
  const [stringColor, setStringColor] = useState<string>(STRING_COLORS[0]!.name);
  const [zoom, setZoom] = useState(1);
  const [background, setBackgroundState] = useState<BoardBackground | null>(() => props.data.background ?? null);
  const backgroundRef = useRef(background);
  const [uploading, setUploading] = useState(false);
  const [bgOpen, setBgOpen] = useState(false);
  const [customColour, setCustomColour] = useState('#1e3a2f');
  const [itemDraft, setItemDraft] = useState<ItemDraft | null>(null);
  const [stringDraft, setStringDraft] = useState<StringDraft | null>(null);
  const [menu, setMenu] = useState<ContextMenuState | null>(null);
  const [notice, setNotice] = useState<string | null>(null);
  const pictureRequest = useRef<PictureRequest | null>(null);
  const pdfRequest = useRef<{ x: number; y: number } | null>(null);

  const report = useCallback(() => {
    const b = built.current;
    if (!b) return;
    b.engine.invalidate();
    latest.current.onSave(boardDocumentOf(b.scene, b.engine.camera, backgroundRef.current));
  }, []);

  const noticeTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const showNotice = useCallback((text: string) => {
    if (noticeTimer.current) clearTimeout(noticeTimer.current);
    setNotice(text);
    noticeTimer.current = setTimeout(() => setNotice(null), NOTICE_MS);
  }, []);
  useEffect(
    () => () => {
      if (noticeTimer.current) clearTimeout(noticeTimer.current);
    },
    [],
  );

  const openItemEditor = useCallback((item: BoardItem, preview?: string) => {
    const resolved = latest.current.resolvedImageSrcs;
    if (item.type === 'card') {
      setItemDraft({
        item,
        title: item.title,
        body: item.body,
        color: item.color,
        storedSrc: '',
        displaySrc: '',
        label: '',
      });
    } else if (item.type === 'image') {
      const display = preview ?? resolved[item.src] ?? item.src;
      setItemDraft({
        item,
        title: '',
        body: '',
        color: '',
        storedSrc: item.src,
        displaySrc: display.startsWith('attachment:') || display.startsWith('local-file:') ? '' : display,
        label: item.label,
      });
    } else {
      setItemDraft({
        item,
        title: '',
        body: '',
        color: '',
        storedSrc: item.src,
        displaySrc: preview ?? '',
        label: item.label,
      });
    }
    setMenu(null);
  }, []);

  const openStringEditor = useCallback((string: BoardConnection) => {
    const b = built.current;
    if (b) {
      for (const c of b.scene.connections) c.selected = false;
      string.selected = true;
      b.engine.invalidate();
    }
    setStringDraft({ string, label: string.label, color: string.color });
    setMenu(null);
  }, []);

  const addCardAt = useCallback(
    (x: number, y: number) => {
      const b = built.current;
      if (!b) return;
      const card = b.scene.add(b.scene.build({ type: 'card', x, y, title: T.newCard, body: '', color: 'default' }));
      report();
      openItemEditor(card);
    },
    [report, openItemEditor],
  );

  const askPicture = useCallback((x: number, y: number) => {
    pictureRequest.current = { type: 'add', x, y };
    imageField.current?.click();
  }, []);

  const askPdf = useCallback((x: number, y: number) => {
    pdfRequest.current = { x, y };
    pdfField.current?.click();
  }, []);

  // Built once per visit. React's development mode mounts twice: the first
  // build is torn down completely before the second, so one engine and one
  // set of listeners remain.
  useEffect(() => {
    const canvas = canvasRef.current;
    if (!canvas) return;
    const scene = new BoardScene({
      loader: imagePictureLoader(canvas.ownerDocument),
      onPicture: () => engine.invalidate(),
    });
    const engine = new BoardEngine(canvas, useThemeStore.getState().mode === 'light');
    const controller = new BoardController(canvas, engine, scene);
    const data = latest.current.data;
    scene.loadData(data);
    scene.resolveImages(latest.current.resolvedImageSrcs);
    engine.background = backgroundRef.current;
    // Dragged items are drawn over a cached picture of the rest of the board.
    engine.layers = scene.layers(() => controller.gestures.dragged.map((d) => d.item));
    engine.onDrawUI = (ctx) => controller.drawOverlay(ctx);
    engine.onZoomChange = (z) => setZoom(z);
    if (data.view) {
      engine.setView(data.view.panX, data.view.panY, data.view.zoom);
      setZoom(engine.camera.zoom);
    } else {
      // Opening never magnifies: a new board's one small card shows at its
      // own size, with room around it for the next ones.
      engine.fitToContent(scene.nodes, 80, true, OPEN_FIT_MAX_ZOOM);
      setZoom(engine.camera.zoom);
    }
    controller.connColor = STRING_COLORS[0]!.name;
    controller.onToolChange = (t) => setTool(t);
    controller.onChanged = () => report();
    controller.onAddCard = (x, y) => addCardAt(x, y);
    controller.onAddImage = (x, y) => askPicture(x, y);
    controller.onAddPdf = (x, y) => askPdf(x, y);
    controller.onEditNode = (item) => openItemEditor(item);
    controller.onEditConnection = (string) => openStringEditor(string);
    controller.onContextMenu = (x, y, item, string, world) => {
      setBgOpen(false);
      setMenu({ x, y, item, string, world });
    };
    built.current = { engine, scene, controller };
    setTool(controller.tool);
    return () => {
      engine.destroy();
      controller.destroy();
      if (built.current?.engine === engine) built.current = null;
    };
  }, [report, addCardAt, askPicture, askPdf, openItemEditor, openStringEditor]);

  useEffect(() => {
    const b = built.current;
    if (!b) return;
    b.scene.resolveImages(props.resolvedImageSrcs);
    b.engine.invalidate();
  }, [props.resolvedImageSrcs]);

  useEffect(() => {
    if (built.current) built.current.engine.lightMode = lightTheme;
  }, [lightTheme]);

  useEffect(() => {
    if (built.current) built.current.controller.connColor = stringColor;
  }, [stringColor]);

  useImperativeHandle(
    ref,
    () => ({
      captureCanvas: () =>
        new Promise<Blob | null>((resolve) => {
          const canvas = built.current?.engine.canvas;
          if (!canvas) {
            resolve(null);
            return;
          }
          built.current?.engine.draw();
          canvas.toBlob((blob) => resolve(blob), 'image/webp', 0.75);
        }),
    }),
    [],
  );

  const chooseTool = (t: BoardTool) => {
    built.current?.controller.setTool(t);
    setTool(t);
  };

  const setBackground = (next: BoardBackground | null) => {
    backgroundRef.current = next;
    setBackgroundState(next);
    if (built.current) built.current.engine.background = next;
    setBgOpen(false);
    report();
  };

  const onImageChosen = async (input: HTMLInputElement) => {
    const file = input.files?.[0] ?? null;
    input.value = '';
    const request = pictureRequest.current;
    pictureRequest.current = null;
    if (!file || !request) return;
    setUploading(true);
    try {
      const picked = await latest.current.onPickImage(file);
      const b = built.current;
      if (!b) return;
      if (request.type === 'add') {
        const item = b.scene.build({
          type: 'image',
          x: request.x,
          y: request.y,
          src: picked.storedSrc,
          label: labelOfFile(file.name),
        });
        if (isPictureItem(item)) item._loadImg(picked.displaySrc);
        b.scene.add(item);
        report();
        openItemEditor(item, picked.displaySrc);
      } else {
        const item = request.item;
        // Deleted while the file was on its way: nothing refers to the upload.
        if (!b.scene.nodes.includes(item) || !isPictureItem(item)) {
          latest.current.onDiscardFile?.(picked.storedSrc);
          return;
        }
        item.src = picked.storedSrc;
        item._img = null;
        item._loadImg(picked.displaySrc);
        report();
        openItemEditor(item, picked.displaySrc);
        setItemDraft((d) => (d && d.item === item ? { ...d, label: request.label } : d));
      }
    } catch (error) {
      console.error(T.imageUploadFailed, error);
      showNotice(`${T.imageUploadFailed}: ${messageOf(error)}`);
    } finally {
      setUploading(false);
    }
  };

  const onPdfChosen = async (input: HTMLInputElement) => {
    const file = input.files?.[0] ?? null;
    input.value = '';
    const request = pdfRequest.current;
    pdfRequest.current = null;
    if (!file || !request) return;
    setUploading(true);
    try {
      const picked = await latest.current.onPickPdf(file);
      const b = built.current;
      if (!b) {
        latest.current.onDiscardFile?.(picked.storedSrc);
        return;
      }
      const item = b.scene.build({
        type: 'pdf',
        x: request.x,
        y: request.y,
        src: picked.storedSrc,
        thumbnailSrc: picked.thumbnailSrc,
        label: labelOfFile(file.name),
        pageCount: picked.pageCount,
      });
      b.scene.add(item);
      report();
      openItemEditor(item, picked.thumbnailSrc);
    } catch (error) {
      console.error(T.pdfUploadFailed, error);
      showNotice(`${T.pdfUploadFailed}: ${messageOf(error)}`);
    } finally {
      setUploading(false);
    }
  };

  const saveItem = () => {
    const draft = itemDraft;
    setItemDraft(null);
    if (!draft) return;
    const item = draft.item;
    if (item.type === 'card') {
      item.title = draft.title;
      item.body = draft.body;
      item.color = draft.color;
    } else {
      item.label = draft.label;
    }
    report();
  };

  const closeString = () => {
    if (stringDraft) stringDraft.string.selected = false;
    setStringDraft(null);
    built.current?.engine.invalidate();
  };

  const saveString = () => {
    const draft = stringDraft;
    setStringDraft(null);
    if (!draft) return;
    draft.string.label = draft.label;
    draft.string.color = draft.color;
    draft.string.selected = false;
    report();
  };

  const replaceImage = () => {
    if (!itemDraft) return;
    pictureRequest.current = { type: 'replace', item: itemDraft.item, label: itemDraft.label };
    imageField.current?.click();
  };

  const closeFloating = () => {
    setMenu(null);
    setBgOpen(false);
    const b = built.current;
    if (b && b.scene.connections.some((c) => c.selected)) {
      for (const c of b.scene.connections) c.selected = false;
      b.engine.invalidate();
    }
  };

  const fit = () => {
    const b = built.current;
    if (b) b.engine.fitToContent(b.scene.nodes, 80, false);
  };

  const saveNow = () => {
    const b = built.current;
    if (!b) return;
    const { onSave, onSaveRequest = onSave } = latest.current;
    onSaveRequest(boardDocumentOf(b.scene, b.engine.camera, backgroundRef.current));
  };

  return (
    <div className={`cbn-board${lightTheme ? ' cbn-board--light' : ''}`} onClick={closeFloating}>
      <BoardToolbar
        title={props.title}
        versionLabel={props.versionLabel}
        tool={tool}
        stringColor={stringColor}
        zoom={zoom}
        background={background}
        lightTheme={lightTheme}
        isDirty={props.isDirty}
        saving={props.saving}
        saveMsg={props.saveMsg}
        error={props.error}
        onBack={props.onBack}
        onShowHistory={props.onShowHistory}
        historyOpen={props.historyOpen}
        onTool={chooseTool}
        onStringColor={setStringColor}
        onFit={fit}
        onToggleBackground={() => {
          setMenu(null);
          setBgOpen((open) => !open);
        }}
        onToggleTheme={toggleTheme}
        onSave={saveNow}
        backgroundPopover={
          bgOpen && (
            <BackgroundPopover
              background={background}
              customColour={customColour}
              onCustomColour={setCustomColour}
              onChoose={setBackground}
            />
          )
        }
      />
      <div className="cbn-board__stage">
        <canvas ref={canvasRef} className="cbn-board__canvas" aria-label="Board canvas" data-testid="board-canvas" />
        {props.children}
      </div>
      {menu && (
        <BoardContextMenu
          menu={menu}
          onClose={() => setMenu(null)}
          onAddCard={() => addCardAt(menu.world.x - CARD_OFFSET.x, menu.world.y - CARD_OFFSET.y)}
          onAddImage={() => askPicture(menu.world.x - MENU_PICTURE_OFFSET.x, menu.world.y - MENU_PICTURE_OFFSET.y)}
          onAddPdf={() => askPdf(menu.world.x, menu.world.y)}
          onEdit={() => menu.item && openItemEditor(menu.item)}
          onDuplicate={() => {
            if (menu.item && built.current) {
              built.current.scene.duplicate(menu.item);
              report();
            }
          }}
          onDelete={() => {
            if (menu.item && built.current) {
              built.current.scene.remove(menu.item);
              report();
            }
          }}
          onEditConnection={() => menu.string && openStringEditor(menu.string)}
          onDeleteConnection={() => {
            if (menu.string && built.current) {
              built.current.scene.removeConnection(menu.string);
              report();
            }
          }}
        />
      )}
      {itemDraft && (
        <ItemEditor
          draft={itemDraft}
          onDraft={setItemDraft}
          onReplaceImage={replaceImage}
          onSave={saveItem}
          onClose={() => setItemDraft(null)}
        />
      )}
      {stringDraft && (
        <StringEditor draft={stringDraft} onDraft={setStringDraft} onSave={saveString} onClose={closeString} />
      )}
      {uploading && (
        <div className="cbn-board__uploading" role="status">
          <div className="cbn-spinner" />
          <span>{T.uploading}</span>
        </div>
      )}
      {armedHint && (
        <div className="cbn-board__hint" role="status">
          {armedHint}
        </div>
      )}
      {notice && (
        <div className="cbn-board__notice" role="alert">
          {notice}
        </div>
      )}
      <input
        ref={imageField}
        type="file"
        accept="image/*"
        hidden
        data-testid="board-image-field"
        onChange={(e) => void onImageChosen(e.currentTarget)}
      />
      <input
        ref={pdfField}
        type="file"
        accept=".pdf,application/pdf"
        hidden
        data-testid="board-pdf-field"
        onChange={(e) => void onPdfChosen(e.currentTarget)}
      />
    </div>
  );
});

const messageOf = (error: unknown) => errorText(error, String(error));
