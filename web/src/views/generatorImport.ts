/** The chosen comment files' check: picked in the open dialog, read by the engine as the filters change. */
import { useRef, useState } from "preact/hooks";
import { invoke, openDialog } from "../bridge";
import { displayText } from "../lib/errors";
import { OPEN_FILTERS, parseInspect } from "../lib/importer";
import type { Inspection } from "./ImportPanel";
import type { GeneratorForm } from "./generatorStore";
import { useSettled } from "./nativeHooks";

export interface ImportInspection {
  inspection: Inspection | null;
  pickFiles: () => Promise<void>;
  removeFile: (path: string) => void;
}

export function useImportInspection(form: GeneratorForm): ImportInspection {
  const [inspection, setInspection] = useState<Inspection | null>(null);

  // The files' counts follow the filters; only the answer to the latest check is shown.
  const { importObject } = form;
  const inspectJson = importObject && form.importForm.paths.length > 0 ? JSON.stringify(importObject) : "";
  const inspectRun = useRef(0);
  useSettled(inspectJson, (json) => {
    const run = ++inspectRun.current;
    if (json === "") return;
    invoke<unknown>("inspect_comments", { import: JSON.parse(json) as unknown }).then(
      (answer) => {
        if (run !== inspectRun.current) return;
        const parsed = parseInspect(answer);
        setInspection(parsed ? { result: parsed, error: null } : { result: null, error: displayText(answer) });
      },
      (error) => {
        if (run === inspectRun.current) setInspection({ result: null, error: displayText(error) });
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
