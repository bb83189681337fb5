import { isSuccessMessage } from "../lib/config";

/** The one-line status box; hidden while the message is empty. */
export function ResultLine({ message }: { message: string }) {
  if (message === "") return null;
  return (
    <div class={`result ${isSuccessMessage(message) ? "success" : "error"}`} role="status">
      {message}
    </div>
  );
}
