import { useLayoutEffect, useRef } from "preact/hooks";
import { invoke } from "../bridge";
import { UNKNOWN_VERSION } from "../lib/update";
import { settings } from "../settings";
import "./UpdateNotice.css";

interface Props {
  version: string;
  url: string;
  onClose: () => void;
}

/**
 * A modal notice: focus moves into it when it opens, stays inside while it is
 * open (Tab wraps), Escape closes it, and focus goes back where it was.
 */
export function UpdateNotice({ version, url, onClose }: Props) {
  const dialog = useRef<HTMLDivElement>(null);
  const later = useRef<HTMLButtonElement>(null);
  const close = useRef(onClose);
  close.current = onClose;

  // Before the first paint, so the focus never shows outside the notice.
  useLayoutEffect(() => {
    const before = document.activeElement;
    later.current?.focus();
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") {
        event.preventDefault();
        close.current();
      } else if (event.key === "Tab") {
        keepFocusInside(event, dialog.current);
      }
    };
    document.addEventListener("keydown", onKey);
    return () => {
      document.removeEventListener("keydown", onKey);
      if (before instanceof HTMLElement && before.isConnected) before.focus();
    };
  }, []);

  const download = async () => {
    if (url === "") return;
    try {
      await invoke("open_url", { url });
      onClose();
    } catch (error) {
      // The notice stays so that the user can try again or close it.
      console.warn("open_url failed:", error);
    }
  };

  return (
    <div
      class="update-overlay"
      onClick={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <div
        ref={dialog}
        class="update-dialog"
        role="dialog"
        aria-modal="true"
        aria-labelledby="update-title"
        aria-describedby="update-current update-latest update-note"
      >
        <h2 id="update-title">🎉 发现新版本</h2>
        <p id="update-current" class="update-version">
          当前版本: <strong>{settings.version ?? UNKNOWN_VERSION}</strong>
        </p>
        <p id="update-latest" class="update-version">
          最新版本: <strong class="highlight">{version}</strong>
        </p>
        <p id="update-note" class="update-message">
          新版本已发布，建议更新以获取最新功能和体验。
        </p>
        <div class="update-actions">
          <button ref={later} type="button" class="btn-secondary" onClick={onClose}>
            稍后更新
          </button>
          <button type="button" class="btn-primary" onClick={() => void download()}>
            立即下载
          </button>
        </div>
      </div>
    </div>
  );
}

/** Wraps Tab and Shift+Tab around the dialog's buttons. */
function keepFocusInside(event: KeyboardEvent, dialog: HTMLElement | null) {
  if (!dialog) return;
  const stops = [...dialog.querySelectorAll<HTMLElement>("button:not(:disabled)")];
  if (stops.length === 0) return;
  const first = stops[0];
  const last = stops[stops.length - 1];
  const inside = dialog.contains(document.activeElement);
  if (event.shiftKey && (!inside || document.activeElement === first)) {
    event.preventDefault();
    last.focus();
  } else if (!event.shiftKey && (!inside || document.activeElement === last)) {
    event.preventDefault();
    first.focus();
  }
}
