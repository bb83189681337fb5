/** The chosen comment files' check: picked in the open dialog, read by the engine as the filters change. */
import { useRef, useState } from "preact/hooks";
import { invokeDetailed, NativeFailure, openDialog } from "../bridge";
import { displayText } from "../lib/errors";
import type { Limits } from "../lib/limits";
import { failureSentence, parseFailure } from "../lib/outcomes";
import { OPEN_FILTERS, parseInspect } from "../lib/importer";
import type { Inspection } from "./ImportPanel";
import type { GeneratorForm } from "./generatorStore";
import { useSettled } from "./nativeHooks";

export interface ImportInspection {
  inspection: Inspection | null;
  pickFiles: () => Promise<void>;
  removeFile: (path: string) => void;
}

/** Said when a file cannot be read and the engine gave no detail. */
export const UNREADABLE = "文件无法读取";

/** The import panel's error for a refused check: the page's sentence, with the engine's text behind it. */
export function inspectionError(error: unknown, limits: Limits): Inspection {
  const failure = error instanceof NativeFailure ? parseFailure(error.detail) : null;
  const original = displayText(error instanceof NativeFailure ? error.value : error);
  return { result: null, error: failure ? failureSentence(failure, limits) : UNREADABLE, original };
}

export function useImportInspection(form: GeneratorForm, limits: Limits): ImportInspection {
  const [inspection, setInspection] = useState<Inspection | null>(null);

  // The files' counts follow the filters; only the answer to the latest check is shown.
  const { importObject } = form;
  const inspectJson = importObject && form.importForm.paths.length > 0 ? JSON.stringify(importObject) : "";
  const inspectRun = useRef(0);
  useSettled(inspectJson, (json) => {
    const run = ++inspectRun.current;
    if (json === "") return;
    invokeDetailed<unknown>("inspect_comments", { import: JSON.parse(json) as unknown }).then(
      ({ value }) => {
        if (run !== inspectRun.current) return;
        const parsed = parseInspect(value);
        setInspection(
          parsed ? { result: parsed, error: null } : { result: null, error: UNREADABLE, original: displayText(value) },
        );
      },
      (error) => {
        if (run === inspectRun.current) setInspection(inspectionError(error, limits));
      },
    );
  });

  const pickFiles = async () => {
    let chosen: unknown;
    try {
      chosen = await openDialog({ filters: OPEN_FILTERS });
    } catch (error) {
      console.warn("open dialog failed:", error);
      return;
    }
    const paths = Array.isArray(chosen) ? chosen.filter((p): p is string => typeof p === "string" && p !== "") : [];
    if (paths.length === 0) return;
    setInspection(null);
    form.updateImport({ paths });
  };

  const removeFile = (path: string) => {
    setInspection(null);
    form.dropImportPath(path);
  };

  return { inspection, pickFiles, removeFile };
}
