import { useEffect, useRef } from "preact/hooks";
import { CANCELLED_MESSAGE, isSuccessMessage } from "../lib/config";

/** Amber lines: what a request did not do well, neither success nor error. */
export function Warnings({ lines }: { lines: readonly string[] }) {
  if (lines.length === 0) return null;
  return (
    <div class="warnings">
      {lines.map((line) => (
        <div class="warning" key={line}>
          {line}
        </div>
      ))}
    </div>
  );
}

interface Props {
  message: string;
  /** The page's own words under a fixed English message. */
  explain?: string | null;
  /** The engine's text behind a message the page worded, shown on hover. */
  original?: string | null;
  /** The run's summary, under the box. */
  detail?: string | null;
  /** The run's warnings, under the summary. */
  warnings?: readonly string[];
  /** The path a successful run wrote, with a way to its folder. */
  written?: string | null;
  onOpenFolder?: (path: string) => void;
}

/** How the box looks: a success, a cancel the user asked for, or an error. */
export function resultTone(message: string): "success" | "neutral" | "error" {
  if (isSuccessMessage(message)) return "success";
  return message === CANCELLED_MESSAGE ? "neutral" : "error";
}

/**
 * The one-line status box, hidden while the message is empty. The live region
 * around it stays in the page so that screen readers announce each new text;
 * a new text is also scrolled into view, since short windows put it below the fold.
 * The run's summary, warnings and written path sit under the box, inside the same region.
 */
export function ResultLine({
  message,
  explain = null,
  original = null,
  detail = null,
  warnings = [],
  written = null,
  onOpenFolder,
}: Props) {
  const region = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (message !== "") region.current?.scrollIntoView({ block: "nearest" });
  }, [message, explain, detail, warnings, written]);
  return (
    <div ref={region} class="result-live" role="status" aria-live="polite">
      {message !== "" && (
        <div class={`result ${resultTone(message)}`} title={original ?? undefined}>
          {message}
        </div>
      )}
      {message !== "" && explain !== null && <div class={`result-explain ${resultTone(message)}`}>{explain}</div>}
      {message !== "" && detail !== null && <div class="result-detail">{detail}</div>}
      {message !== "" && <Warnings lines={warnings} />}
      {message !== "" && written !== null && (
        <div class="written">
          <span class="written-path" title={written}>
            {written}
          </span>
          {onOpenFolder && (
            <button type="button" class="btn-secondary open-folder" onClick={() => onOpenFolder(written)}>
              打开所在文件夹
            </button>
          )}
        </div>
      )}
    </div>
  );
}
