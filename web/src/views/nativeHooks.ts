/** Hooks that tie a view to the native side: events, one-off answers, and settled form texts. */
import { useEffect, useRef, useState } from "preact/hooks";
import { invoke, listen, type Unlisten } from "../bridge";

/** How long the form must stay still before the preview and the file check see it. */
export const SETTLE_MS = 300;

/** Subscribes to a native event for the life of the view. */
export function useNativeEvent(event: string, handler: (payload: unknown) => void) {
  const latest = useRef(handler);
  latest.current = handler;
  useEffect(() => {
    let unlisten: Unlisten | null = null;
    let gone = false;
    listen<unknown>(event, (payload) => latest.current(payload)).then(
      (stop) => {
        if (gone) stop();
        else unlisten = stop;
      },
      (error) => console.warn(`${event} subscription failed:`, error),
    );
    return () => {
      gone = true;
      unlisten?.();
    };
  }, [event]);
}

/** The answer of a native call made once when the view opens; `fallback` until (or unless) it comes. */
export function useNativeOnce<T>(command: string, parse: (answer: unknown) => T, fallback: T): T {
  const [value, setValue] = useState<T>(fallback);
  const read = useRef(parse);
  read.current = parse;
  useEffect(() => {
    let gone = false;
    invoke<unknown>(command).then(
      (answer) => {
        if (!gone) setValue(read.current(answer));
      },
      (error) => console.warn(`${command} failed:`, error),
    );
    return () => {
      gone = true;
    };
  }, [command]);
  return value;
}

/** Runs `send` with the text once it has stayed the same for SETTLE_MS. */
export function useSettled(text: string, send: (text: string) => void) {
  const latest = useRef(send);
  latest.current = send;
  useEffect(() => {
    const timer = setTimeout(() => latest.current(text), SETTLE_MS);
    return () => clearTimeout(timer);
  }, [text]);
}
