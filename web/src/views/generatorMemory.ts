/**
 * The form kept between runs: restored from the window's settings when the
 * page opens, saved there a moment after each change, and put back to the
 * defaults by 恢复默认.
 */
import { useEffect, useRef, useState } from "preact/hooks";
import { invoke } from "../bridge";
import {
  defaultSavedForm,
  restoredForm,
  SAVED_FORM_CAP,
  savedFormJson,
  TOO_LARGE_NOTE,
  utf8Length,
} from "../lib/savedForm";
import type { GeneratorForm } from "./generatorStore";

/** How long the form must stay still before it is saved. */
export const SAVE_MS = 500;

export interface FormMemory {
  /** Said once about the saved form (unreadable, or too large to keep); null when there is nothing to say. */
  note: string | null;
  /** The defaults, on the page and in the settings. */
  reset: () => void;
}

function save(form: unknown) {
  invoke<null>("save_form", { form }).catch((error) => console.warn("save_form failed:", error));
}

export function useFormMemory(form: GeneratorForm): FormMemory {
  const [note, setNote] = useState<string | null>(null);
  const json = JSON.stringify(savedFormJson(form.saved));
  const latest = useRef(json);
  latest.current = json;
  // Nothing is saved before the saved form has been read: the defaults would replace it.
  const [loaded, setLoaded] = useState(false);
  const savedJson = useRef(JSON.stringify(savedFormJson(defaultSavedForm())));
  const tooLarge = useRef(false);
  const restore = useRef(form.restore);
  restore.current = form.restore;

  useEffect(() => {
    let gone = false;
    const untouched = latest.current;
    invoke<unknown>("load_form").then(
      (answer) => {
        if (gone) return;
        const restored = restoredForm(answer);
        // Edits made before the answer came win over the kept form.
        if (restored.form && latest.current === untouched) {
          restore.current(restored.form);
          savedJson.current = JSON.stringify(savedFormJson(restored.form));
        }
        if (restored.note) setNote(restored.note);
        setLoaded(true);
      },
      (error) => {
        console.warn("load_form failed:", error);
        if (!gone) setLoaded(true);
      },
    );
    return () => {
      gone = true;
    };
  }, []);

  const pending = useRef<ReturnType<typeof setTimeout> | null>(null);
  const flush = () => {
    if (pending.current !== null) clearTimeout(pending.current);
    pending.current = null;
    const text = latest.current;
    if (text === savedJson.current) return;
    if (utf8Length(text) > SAVED_FORM_CAP) {
      if (!tooLarge.current) setNote(TOO_LARGE_NOTE);
      tooLarge.current = true;
      return;
    }
    if (tooLarge.current) {
      tooLarge.current = false;
      setNote((shown) => (shown === TOO_LARGE_NOTE ? null : shown));
    }
    savedJson.current = text;
    save(JSON.parse(text) as unknown);
  };
  const flushLatest = useRef(flush);
  flushLatest.current = flush;

  useEffect(() => {
    if (!loaded || json === savedJson.current) return;
    if (pending.current !== null) clearTimeout(pending.current);
    pending.current = setTimeout(() => flushLatest.current(), SAVE_MS);
  }, [json, loaded]);

  // A change still waiting goes out when the window closes.
  useEffect(() => {
    const leave = () => {
      if (pending.current !== null) flushLatest.current();
    };
    window.addEventListener("pagehide", leave);
    return () => {
      window.removeEventListener("pagehide", leave);
      leave();
    };
  }, []);

  const reset = () => {
    if (pending.current !== null) clearTimeout(pending.current);
    pending.current = null;
    const defaults = defaultSavedForm();
    form.restore(defaults);
    savedJson.current = JSON.stringify(savedFormJson(defaults));
    tooLarge.current = false;
    setNote(null);
    save(null);
  };

  return { note, reset };
}
