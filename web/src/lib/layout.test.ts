import { describe, expect, it } from "vitest";
import {
  frameSize,
  initialLayout,
  type LayoutForm,
  layoutChanged,
  layoutRequest,
  percentToFraction,
  shownMode,
} from "./layout";

describe("layoutRequest", () => {
  it("sends nothing for the untouched form", () => {
    expect(layoutRequest(initialLayout())).toBeUndefined();
    expect(layoutChanged(initialLayout())).toBe(false);
  });

  it.each<[string, Partial<LayoutForm>, ReturnType<typeof layoutRequest>]>([
    ["lanes", { mode: "lanes" }, { mode: "lanes" }],
    ["random chosen is the lists' default", { mode: "random" }, undefined],
    ["4K preset", { preset: "4k" }, { frame: [3840, 2160] }],
    ["vertical preset", { preset: "vertical" }, { frame: [1080, 1920] }],
    ["custom size", { preset: "custom", customWidth: 1280, customHeight: 720 }, { frame: [1280, 720] }],
    ["custom size equal to 1080p", { preset: "custom", customWidth: 1920, customHeight: 1080 }, undefined],
    ["custom fields do nothing under a preset", { preset: "1080p", customWidth: 640 }, undefined],
    ["speed", { motion: "speed", speed: 500 }, { speed: 500 }],
    ["crossing time", { motion: "cross_seconds", crossSeconds: 7.5 }, { cross_seconds: 7.5 }],
    ["a typed speed is not sent under the default motion", { motion: "default", speed: 500 }, undefined],
    ["area as fractions", { areaTopPercent: 10, areaBottomPercent: 35 }, { area: [0.1, 0.35] }],
    ["area with one end moved", { areaBottomPercent: 100 }, { area: [0, 1] }],
    ["overflow", { overflow: "drop" }, { overflow: "drop" }],
    ["fixed comments sharing rows", { fixedLayer: "shared" }, { fixed_layer: "shared" }],
    ["fixed comments in their own layer is the default", { fixedLayer: "own" }, undefined],
    ["packed tracks", { packedTracks: true }, { tracks: "packed" }],
    ["font family, trimmed", { font: "  Noto Sans CJK SC " }, { font: "Noto Sans CJK SC" }],
    ["an emptied font is the default", { font: "   " }, undefined],
    ["the default font typed again", { font: "OPPO Sans 4.0" }, undefined],
    ["size range", { fontMin: 30, fontMax: 90 }, { font_sizes: [30, 90] }],
    ["one size end", { fontMax: 60 }, { font_sizes: [50, 60] }],
    [
      "everything at once",
      {
        mode: "lanes",
        preset: "4k",
        motion: "speed",
        speed: 800,
        areaTopPercent: 5,
        areaBottomPercent: 95,
        overflow: "overlap",
        packedTracks: true,
        font: "Sans",
        fontMin: 40,
        fontMax: 40,
      },
      {
        mode: "lanes",
        frame: [3840, 2160],
        speed: 800,
        area: [0.05, 0.95],
        overflow: "overlap",
        tracks: "packed",
        font: "Sans",
        font_sizes: [40, 40],
      },
    ],
  ])("%s", (_name, patch, expected) => {
    const form = { ...initialLayout(), ...patch };
    expect(layoutRequest(form)).toEqual(expected);
    expect(layoutChanged(form)).toBe(expected !== undefined);
  });

  // The engine packs an import's tracks by itself: only unticking the box is sent, and only a choice counts as a change.
  it.each<[string, Partial<LayoutForm>, ReturnType<typeof layoutRequest>, boolean]>([
    ["an untouched form leaves the packed default to the engine", {}, undefined, false],
    ["lanes chosen is the import's default", { mode: "lanes" }, undefined, false],
    ["packed ticked is the import's default", { packedTracks: true }, undefined, false],
    ["random chosen for an import is sent", { mode: "random" }, { mode: "random" }, true],
    ["unticked gives a track per comment", { packedTracks: false }, { tracks: "per-comment" }, true],
  ])("import: %s", (_name, patch, expected, changed) => {
    const form = { ...initialLayout(), ...patch };
    expect(layoutRequest(form, true)).toEqual(expected);
    expect(layoutChanged(form, true)).toBe(changed);
  });

  it("an unticked box for the lists is their default: nothing is sent", () => {
    expect(layoutRequest({ ...initialLayout(), packedTracks: false })).toBeUndefined();
  });

  it("passes values the native side refuses on, for it to name", () => {
    const form = { ...initialLayout(), fontMin: 90, fontMax: 10, areaTopPercent: 80, areaBottomPercent: 20 };
    expect(layoutRequest(form)).toEqual({ font_sizes: [90, 10], area: [0.8, 0.2] });
  });
});

describe("frameSize", () => {
  it.each<[Partial<LayoutForm>, [number, number]]>([
    [{}, [1920, 1080]],
    [{ preset: "4k" }, [3840, 2160]],
    [{ preset: "vertical" }, [1080, 1920]],
    [{ preset: "custom", customWidth: 800, customHeight: 600 }, [800, 600]],
  ])("%j", (patch, expected) => {
    expect(frameSize({ ...initialLayout(), ...patch })).toEqual(expected);
  });
});

describe("percentToFraction", () => {
  it.each([
    [0, 0],
    [35, 0.35],
    [7, 0.07],
    [14.5, 0.145],
    [100, 1],
    [57, 0.57],
    [0.7, 0.007],
    [2.8, 0.028],
  ])("%d%%", (percent, expected) => {
    expect(percentToFraction(percent)).toBe(expected);
  });
});

describe("shownMode", () => {
  it.each<[LayoutForm["mode"], boolean, string]>([
    [null, false, "random"],
    [null, true, "lanes"],
    ["random", true, "random"],
    ["lanes", false, "lanes"],
  ])("chosen %s, imported %s", (mode, imported, expected) => {
    expect(shownMode({ ...initialLayout(), mode }, imported)).toBe(expected);
  });
});
