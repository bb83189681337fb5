import { useEffect, useRef } from "preact/hooks";
import { isSuccessMessage } from "../lib/config";

/**
 * The one-line status box, hidden while the message is empty. The live region
 * around it stays in the page so that screen readers announce each new text;
 * a new text is also scrolled into view, since short windows put it below the fold.
 * A detail line (the run's summary) sits under the box, inside the same region.
 */
export function ResultLine({ message, detail = null }: { message: string; detail?: string | null }) {
  const region = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (message !== "") region.current?.scrollIntoView({ block: "nearest" });
  }, [message, detail]);
  return (
    <div ref={region} class="result-live" role="status" aria-live="polite">
      {message !== "" && <div class={`result ${isSuccessMessage(message) ? "success" : "error"}`}>{message}</div>}
      {message !== "" && detail !== null && <div class="result-detail">{detail}</div>}
    </div>
  );
}
