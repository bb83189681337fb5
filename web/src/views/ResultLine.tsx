import { useEffect, useRef } from "preact/hooks";
import { isSuccessMessage } from "../lib/config";

/**
 * The one-line status box, hidden while the message is empty. The live region
 * around it stays in the page so that screen readers announce each new text;
 * a new text is also scrolled into view, since short windows put it below the fold.
 */
export function ResultLine({ message }: { message: string }) {
  const line = useRef<HTMLDivElement>(null);
  useEffect(() => {
    line.current?.scrollIntoView({ block: "nearest" });
  }, [message]);
  return (
    <div class="result-live" role="status" aria-live="polite">
      {message !== "" && (
        <div ref={line} class={`result ${isSuccessMessage(message) ? "success" : "error"}`}>
          {message}
        </div>
      )}
    </div>
  );
}
