import { describe, expect, it } from "vitest";
import {
  defaultSavedForm,
  PARTLY_UNREADABLE_NOTE,
  readSavedForm,
  restoredForm,
  SAVED_FORM_VERSION,
  type SavedForm,
  savedFormJson,
  UNREADABLE_NOTE,
  utf8Length,
} from "./savedForm";

/** A form with every part away from its default. */
function editedForm(): SavedForm {
  const form = defaultSavedForm();
  return {
    config: {
      total_danmaku: 300,
      colorful_ratio: 0.4,
      outside_stroke_enabled: false,
      duration_seconds: 60,
      frame_rate: 25,
    },
    tab: 3,
    raw: { 1: "前方高能\n\n哈哈哈", 2: "", 3: "名场面打卡\r\n😀" },
    source: "import",
    importForm: {
      paths: ["/home/me/弹幕/ep01.xml", "/home/me/ep02.ass"],
      format: "niconico",
      offset: -2.5,
      rangeIn: null,
      rangeOut: 90,
      blockText: "剧透\n/^前方.*$/i",
      mergeSeconds: 3,
      mergeCountSuffix: true,
      maxPerSecond: 12,
    },
    layout: {
      ...form.layout,
      mode: "lanes",
      preset: "custom",
      customWidth: 1280,
      customHeight: 720,
      motion: "cross_seconds",
      crossSeconds: 6,
      overflow: "drop",
      fixedLayer: "shared",
      packedTracks: false,
      font: "Noto Serif CJK SC",
      fontMin: 30,
      fontMax: 60,
    },
    videoFormatId: "webm",
    timelineFormatId: "fcpxml",
  };
}

/** The saved JSON as it comes back from the settings. */
const throughText = (form: SavedForm): unknown => JSON.parse(JSON.stringify(savedFormJson(form)));

describe("savedFormJson and readSavedForm", () => {
  it.each<[string, () => SavedForm]>([
    ["the defaults", defaultSavedForm],
    ["a form changed everywhere", editedForm],
  ])("%s come back as they were, with nothing skipped", (_, make) => {
    const form = make();
    expect(readSavedForm(throughText(form))).toEqual({ form, skipped: [] });
  });

  it("keeps no seed and names its version", () => {
    const json = savedFormJson(editedForm());
    expect(json.version).toBe(SAVED_FORM_VERSION);
    expect(JSON.stringify(json)).not.toMatch(/seed/);
  });

  it("gives a copy: changing the read form leaves the next read alone", () => {
    const saved = throughText(editedForm());
    const first = readSavedForm(saved)!;
    first.form.importForm.paths.push("/elsewhere.xml");
    first.form.layout.font = "changed";
    expect(readSavedForm(saved)!.form).toEqual(editedForm());
  });
});

describe("readSavedForm on damaged input", () => {
  it.each<[string, unknown]>([
    ["null", null],
    ["a number", 1],
    ["a text", JSON.stringify(savedFormJson(defaultSavedForm()))],
    ["an array", [savedFormJson(defaultSavedForm())]],
    ["no version", { ...savedFormJson(editedForm()), version: undefined }],
    ["an older version", { ...savedFormJson(editedForm()), version: 0 }],
    ["a newer version", { ...savedFormJson(editedForm()), version: 2 }],
    ["the version as text", { ...savedFormJson(editedForm()), version: "1" }],
  ])("%s is no form", (_, saved) => {
    expect(readSavedForm(saved)).toBeNull();
  });

  const base = () => savedFormJson(editedForm());
  const withPart = (key: string, part: Record<string, unknown>) => {
    const saved = base();
    saved[key] = { ...(saved[key] as object), ...part };
    return saved;
  };
  const defaults = defaultSavedForm();
  type Case = [string, Record<string, unknown>, string[], (form: SavedForm) => void];
  it.each<Case>([
    ["a tab out of range", { ...base(), tab: 4 }, ["tab"], (f) => (f.tab = 1)],
    ["a tab as text", { ...base(), tab: "3" }, ["tab"], (f) => (f.tab = 1)],
    ["an unknown source", { ...base(), source: "clipboard" }, ["source"], (f) => (f.source = "lists")],
    ["two texts for three levels", { ...base(), texts: ["a", "b"] }, ["texts"], (f) => (f.raw = defaults.raw)],
    ["a level's text as a list", { ...base(), texts: ["a", ["b"], "c"] }, ["texts"], (f) => (f.raw = defaults.raw)],
    [
      "an unknown video format",
      { ...base(), video_format: "gif" },
      ["video_format"],
      (f) => (f.videoFormatId = "prores"),
    ],
    [
      "a timeline format in another case",
      { ...base(), timeline_format: "FCPXML" },
      ["timeline_format"],
      (f) => (f.timelineFormatId = "otio"),
    ],
    ["the config as a list", { ...base(), config: [300] }, ["config"], (f) => (f.config = defaults.config)],
    [
      "a count as text",
      withPart("config", { total_danmaku: "300" }),
      ["config.total_danmaku"],
      (f) => (f.config.total_danmaku = defaults.config.total_danmaku),
    ],
    [
      "a switch as a number",
      withPart("config", { outside_stroke_enabled: 0 }),
      ["config.outside_stroke_enabled"],
      (f) => (f.config.outside_stroke_enabled = true),
    ],
    [
      "a number that was not finite (null in JSON)",
      withPart("config", { duration_seconds: Number.POSITIVE_INFINITY }),
      ["config.duration_seconds"],
      (f) => (f.config.duration_seconds = defaults.config.duration_seconds),
    ],
    [
      "a path that is no text",
      withPart("import", { paths: ["/a.xml", 7] }),
      ["import.paths"],
      (f) => (f.importForm.paths = []),
    ],
    [
      "an unknown comment format",
      withPart("import", { format: "srt" }),
      ["import.format"],
      (f) => (f.importForm.format = "auto"),
    ],
    [
      "a range end as text",
      withPart("import", { rangeOut: "90" }),
      ["import.rangeOut"],
      (f) => (f.importForm.rangeOut = null),
    ],
    ["an unknown layout mode", withPart("layout", { mode: "spiral" }), ["layout.mode"], (f) => (f.layout.mode = null)],
    [
      "several wrong at once",
      withPart("layout", { preset: "8k", packedTracks: "yes", fontMax: Number.NaN }),
      ["layout.preset", "layout.packedTracks", "layout.fontMax"],
      (f) => {
        f.layout.preset = defaults.layout.preset;
        f.layout.packedTracks = null;
        f.layout.fontMax = defaults.layout.fontMax;
      },
    ],
  ])("%s: that part keeps its default, the rest is read", (_, saved, skipped, toDefault) => {
    const read = readSavedForm(JSON.parse(JSON.stringify(saved)))!;
    expect(read.skipped).toEqual(skipped);
    const expected = editedForm();
    toDefault(expected);
    expect(read.form).toEqual(expected);
  });

  it("ignores keys it does not know, and takes the known ones", () => {
    const saved = { ...base(), seed: 42, theme: "dark", layout: { ...editedForm().layout, glow: true } };
    expect(readSavedForm(saved)).toEqual({ form: editedForm(), skipped: [] });
  });

  it("takes a missing part as its default without a note", () => {
    const saved = base();
    delete saved.layout;
    delete saved.video_format;
    const read = readSavedForm(saved)!;
    expect(read.skipped).toEqual([]);
    expect(read.form.layout).toEqual(defaultSavedForm().layout);
    expect(read.form.videoFormatId).toBe("prores");
    expect(read.form.timelineFormatId).toBe("fcpxml");
  });
});

describe("restoredForm", () => {
  it.each<[string, unknown, SavedForm | null, string | null]>([
    ["nothing kept", { form: null, unreadable: false }, null, null],
    ["a kept form", { form: throughText(editedForm()), unreadable: false }, editedForm(), null],
    ["an unreadable text", { form: null, unreadable: true }, null, UNREADABLE_NOTE],
    ["another version's form", { form: { ...savedFormJson(editedForm()), version: 0 } }, null, UNREADABLE_NOTE],
    ["a form with a damaged part", { form: { ...savedFormJson(editedForm()), tab: 9 } }, null, PARTLY_UNREADABLE_NOTE],
    ["an answer of another shape", "{}", null, null],
    ["no answer", null, null, null],
  ])("%s", (_, answer, form, note) => {
    const restored = restoredForm(answer);
    expect(restored.note).toBe(note);
    if (note === PARTLY_UNREADABLE_NOTE) expect(restored.form?.tab).toBe(1);
    else expect(restored.form).toEqual(form);
  });
});

describe("utf8Length", () => {
  it.each<[string, number]>([
    ["", 0],
    ["abc", 3],
    ["é", 2],
    ["弹幕", 6],
    ["😀", 4],
    ["\ud800", 3],
    ["\ud800x", 4],
  ])("%j is %i bytes", (text, bytes) => {
    expect(utf8Length(text)).toBe(bytes);
    if (!/[\ud800-\udfff]/.test(text)) expect(utf8Length(text)).toBe(new TextEncoder().encode(text).length);
  });
});
