/**
 * The generator's store: what the form holds (the lists as typed, the
 * source, the import's filters, the layout, the seed, the chosen formats)
 * and the request it describes.
 */
import { useState } from "preact/hooks";
import { type DanmakuConfig, type GenerationRequest, hasAnyText, initialConfig, requestFor } from "../lib/config";
import { type ImportForm, type ImportRequest, importRequest, initialImport } from "../lib/importer";
import { initialLayout, type LayoutForm, layoutRequest } from "../lib/layout";
import { type SavedForm } from "../lib/savedForm";
import { randomSeed, rerolledSeed } from "../lib/seed";
import { type TimelineFormat } from "../lib/targets";
import { splitLines } from "../lib/text";
import { type VideoFormat } from "../lib/video";

export type Level = 1 | 2 | 3;
export const LEVELS: Level[] = [1, 2, 3];
const LIST_KEY = { 1: "level1_texts", 2: "level2_texts", 3: "level3_texts" } as const;

export type Source = "lists" | "import";

export interface GeneratorForm {
  config: DanmakuConfig;
  /** The level whose list is shown. */
  tab: Level;
  /** Each level's text as typed, blank lines included. */
  raw: Record<Level, string>;
  source: Source;
  importForm: ImportForm;
  layout: LayoutForm;
  seed: number;
  /** Each reroll makes a new seed field, which shows the new seed. */
  rerolls: number;
  videoFormatId: VideoFormat;
  timelineFormatId: TimelineFormat;
  imported: boolean;
  /** The request's "import" object while the import is the source. */
  importObject: ImportRequest | undefined;
  /** Whether there is something to generate: a file to import, or a non-blank line. */
  ready: boolean;
  /** The request the form describes now, for a path (empty for the preview). */
  requestNow: (path: string) => GenerationRequest;
  update: (patch: Partial<DanmakuConfig>) => void;
  updateLayout: (patch: Partial<LayoutForm>) => void;
  updateImport: (patch: Partial<ImportForm>) => void;
  /** Takes one file out of the import's list. */
  dropImportPath: (path: string) => void;
  setTab: (level: Level) => void;
  setLevelText: (level: Level, text: string) => void;
  setSource: (source: Source) => void;
  setSeed: (seed: number) => void;
  rerollSeed: () => void;
  setVideoFormatId: (format: VideoFormat) => void;
  setTimelineFormatId: (format: TimelineFormat) => void;
  /** What is kept of the form between runs, as it is now. */
  saved: SavedForm;
  /** Counts the forms put in place whole (restored or reset): fields that keep their own text start again with it. */
  generation: number;
  /** Puts a kept form in place; the seed stays. */
  restore: (saved: SavedForm) => void;
}

export function useGeneratorForm(): GeneratorForm {
  const [config, setConfig] = useState<DanmakuConfig>(initialConfig);
  const [tab, setTab] = useState<Level>(1);
  const [raw, setRaw] = useState<Record<Level, string>>({ 1: "", 2: "", 3: "" });
  const [source, setSource] = useState<Source>("lists");
  const [importForm, setImportForm] = useState<ImportForm>(initialImport);
  const [layout, setLayout] = useState<LayoutForm>(initialLayout);
  const [seed, setSeed] = useState(() => randomSeed());
  const [rerolls, setRerolls] = useState(0);
  const [videoFormatId, setVideoFormatId] = useState<VideoFormat>("prores");
  const [timelineFormatId, setTimelineFormatId] = useState<TimelineFormat>("otio");
  const [generation, setGeneration] = useState(0);

  const update = (patch: Partial<DanmakuConfig>) => setConfig((current) => ({ ...current, ...patch }));
  const imported = source === "import";
  const importObject = imported ? importRequest(importForm) : undefined;

  return {
    config,
    tab,
    raw,
    source,
    importForm,
    layout,
    seed,
    rerolls,
    videoFormatId,
    timelineFormatId,
    imported,
    importObject,
    ready: imported ? importForm.paths.length > 0 : hasAnyText(config),
    requestNow: (path) =>
      requestFor(config, path, { seed, layout: layoutRequest(layout, imported), import: importObject }),
    update,
    updateLayout: (patch) => setLayout((current) => ({ ...current, ...patch })),
    updateImport: (patch) => setImportForm((current) => ({ ...current, ...patch })),
    dropImportPath: (path) =>
      setImportForm((current) => ({ ...current, paths: current.paths.filter((p) => p !== path) })),
    setTab,
    setLevelText: (level, text) => {
      setRaw((current) => ({ ...current, [level]: text }));
      update({ [LIST_KEY[level]]: splitLines(text) });
    },
    setSource,
    setSeed,
    rerollSeed: () => {
      setSeed((current) => rerolledSeed(current));
      setRerolls((count) => count + 1);
    },
    setVideoFormatId,
    setTimelineFormatId,
    saved: {
      config: {
        total_danmaku: config.total_danmaku,
        colorful_ratio: config.colorful_ratio,
        outside_stroke_enabled: config.outside_stroke_enabled,
        duration_seconds: config.duration_seconds,
        frame_rate: config.frame_rate,
      },
      tab,
      raw,
      source,
      importForm,
      layout,
      videoFormatId,
      timelineFormatId,
    },
    generation,
    restore: (saved) => {
      setConfig({
        ...initialConfig(),
        ...saved.config,
        level1_texts: splitLines(saved.raw[1]),
        level2_texts: splitLines(saved.raw[2]),
        level3_texts: splitLines(saved.raw[3]),
      });
      setTab(saved.tab);
      setRaw({ ...saved.raw });
      setSource(saved.source);
      setImportForm({ ...saved.importForm, paths: [...saved.importForm.paths] });
      setLayout({ ...saved.layout });
      setVideoFormatId(saved.videoFormatId);
      setTimelineFormatId(saved.timelineFormatId);
      setGeneration((count) => count + 1);
    },
  };
}
