import { describe, expect, it } from "vitest";
import sceneSchema from "./scene.schema.json";
import {
  densityColumns,
  densityPerFrame,
  drawingOrder,
  frameAtSeconds,
  isAlive,
  letterbox,
  parseScene,
  playheadText,
  sceneSummary,
  textScaleOf,
  type SceneTitle,
  TimeIndex,
  titleCentre,
  titleRect,
} from "./preview";

function title(patch: Partial<SceneTitle> = {}): SceneTitle {
  return {
    text: "弹幕",
    start: 0,
    duration: 100,
    size: 54,
    colour: "#ffffff",
    kind: "scroll",
    pan: [0.6, -0.6],
    tilt: 0,
    width: 0,
    height: 0,
    track: 0,
    ...patch,
  };
}

const HD: [number, number] = [1920, 1080];

describe("titleCentre", () => {
  it.each<[string, Partial<SceneTitle>, number, [number, number]]>([
    ["entry at the first frame", { start: 10, pan: [0.6, -0.6] }, 10, [960 + 1152, 540]],
    ["half way", { start: 10, duration: 100, pan: [0.6, -0.6] }, 60, [960, 540]],
    ["a quarter of the way, tilt up", { duration: 100, pan: [0.5, -0.5], tilt: 0.25 }, 25, [960 + 480, 270]],
    ["tilt down", { tilt: -0.4 }, 50, [960, 540 + 432]],
    ["a fixed title stays put", { kind: "top", pan: [0.1, 0.1], tilt: 0.4 }, 70, [960 + 192, 540 - 432]],
    ["a negative start keeps the motion's clock", { start: -50, duration: 100, pan: [1, -1] }, 0, [960, 540]],
  ])("%s", (_name, patch, f, expected) => {
    const [x, y] = titleCentre(HD, title(patch), f);
    expect(x).toBeCloseTo(expected[0], 9);
    expect(y).toBeCloseTo(expected[1], 9);
  });

  it("follows the frame, not 1080p", () => {
    expect(titleCentre([1080, 1920], title({ pan: [0.5, 0.5], tilt: 0.5 }), 0)).toEqual([1080, 0]);
  });
});

describe("titleRect", () => {
  it("centres the measured box on the title", () => {
    const rect = titleRect(HD, title({ start: 0, duration: 100, pan: [0, 0], width: 300, height: 60 }), 5, 1, 999);
    expect(rect).toEqual({ x: 960 - 150, y: 540 - 30, width: 300, height: 60 });
  });

  it("uses the drawn text width and the font's pixels when nothing was measured", () => {
    // 54 pt at text scale 2 on a 2160-pixel frame: 54 * 2 * 2160 / 1080 = 216 px.
    const rect = titleRect([3840, 2160], title({ pan: [0, 0], size: 54 }), 0, 2, 400);
    expect(rect).toEqual({ x: 1920 - 200, y: 1080 - 108, width: 400, height: 216 });
  });
});

describe("isAlive", () => {
  it.each([
    [9, false],
    [10, true],
    [19, true],
    [20, false],
  ])("frame %d", (f, expected) => {
    expect(isAlive(title({ start: 10, duration: 10 }), f)).toBe(expected);
  });
});

/** A scene with the awkward cases: negative starts, empty titles, titles past the end, tracks out of order. */
function awkwardScene(count: number, frames: number): SceneTitle[] {
  let state = 12345;
  const next = (n: number) => {
    state = (state * 1103515245 + 12345) % 2147483648;
    return state % n;
  };
  const titles: SceneTitle[] = [];
  for (let i = 0; i < count; i++) {
    titles.push(title({ start: next(frames + 80) - 40, duration: next(5) === 0 ? 0 : 1 + next(120), track: next(7) }));
  }
  titles.push(title({ start: 0, duration: frames * 3, track: 3 }));
  return titles;
}

describe("TimeIndex", () => {
  const frames = 600;
  const titles = awkwardScene(400, frames);
  const bruteForce = (f: number) => {
    const alive: number[] = [];
    for (let i = 0; i < titles.length; i++) if (isAlive(titles[i], f)) alive.push(i);
    return alive.sort((a, b) => titles[a].track - titles[b].track || a - b);
  };

  it.each([1, 7, 50, 600, 10000])(
    "finds exactly the alive titles, in drawing order, with %d-frame buckets",
    (bucket) => {
      const index = new TimeIndex(titles, frames, bucket);
      for (let f = 0; f < frames; f++) expect(index.alive(f)).toEqual(bruteForce(f));
    },
  );

  it("finds nothing outside the timeline", () => {
    const index = new TimeIndex(titles, frames, 50);
    expect([index.alive(-1), index.alive(frames), index.alive(frames + 500), index.alive(NaN)]).toEqual([
      [],
      [],
      [],
      [],
    ]);
  });

  it("handles an empty scene", () => {
    expect(new TimeIndex([], 0, 50).alive(0)).toEqual([]);
  });
});

describe("drawingOrder", () => {
  it("orders by track, keeping the scene's order within a track", () => {
    const titles = [3, 1, 3, 0, 1].map((track) => title({ track }));
    expect([...drawingOrder(titles)]).toEqual([3, 1, 4, 0, 2]);
  });
});

describe("densityPerFrame", () => {
  it("counts the titles alive at each frame", () => {
    const frames = 600;
    const titles = awkwardScene(300, frames);
    const counts = densityPerFrame(titles, frames);
    const expected = Array.from({ length: frames }, (_, f) => titles.filter((t) => isAlive(t, f)).length);
    expect([...counts]).toEqual(expected);
  });

  it.each<[string, Partial<SceneTitle>[], number, number[]]>([
    ["one title", [{ start: 1, duration: 2 }], 4, [0, 1, 1, 0]],
    [
      "overlap",
      [
        { start: 0, duration: 3 },
        { start: 2, duration: 2 },
      ],
      4,
      [1, 1, 2, 1],
    ],
    [
      "before the start and past the end",
      [
        { start: -2, duration: 3 },
        { start: 3, duration: 9 },
      ],
      4,
      [1, 0, 0, 1],
    ],
    ["no frames", [{ start: 0, duration: 3 }], 0, []],
  ])("%s", (_name, patches, frames, expected) => {
    expect([...densityPerFrame(patches.map(title), frames)]).toEqual(expected);
  });
});

describe("densityColumns", () => {
  const counts = Int32Array.from([1, 5, 2, 0, 0, 3, 9, 1]);
  it.each<[number, number[]]>([
    [8, [1, 5, 2, 0, 0, 3, 9, 1]],
    [4, [5, 2, 3, 9]],
    [3, [5, 2, 9]],
    [1, [9]],
    [16, [1, 1, 5, 5, 2, 2, 0, 0, 0, 0, 3, 3, 9, 9, 1, 1]],
    [0, []],
  ])("%d columns keep every peak", (columns, expected) => {
    expect([...densityColumns(counts, columns)]).toEqual(expected);
  });

  it("is all zero for an empty timeline", () => {
    expect([...densityColumns(new Int32Array(0), 3)]).toEqual([0, 0, 0]);
  });
});

describe("letterbox", () => {
  it.each<[number, number, [number, number], [number, number]]>([
    [960, 540, HD, [960, 540]],
    [960, 600, HD, [960, 540]],
    [1000, 540, HD, [960, 540]],
    [960, 540, [1080, 1920], [303, 540]],
    [759, 700, HD, [759, 426]],
    [1280, 720, [1280, 720], [1280, 720]],
    [0, 540, HD, [0, 0]],
  ])("%d x %d stage", (width, height, frame, expected) => {
    expect(letterbox(width, height, frame)).toEqual(expected);
  });
});

describe("playhead", () => {
  it.each([
    [0, 50, "0.00 秒 · 第 0 帧"],
    [617, 50, "12.34 秒 · 第 617 帧"],
    [1001, 29.97, "33.40 秒 · 第 1001 帧"],
  ])("frame %d at %d fps", (frame, rate, expected) => {
    expect(playheadText(frame, rate)).toBe(expected);
  });

  it.each([
    [0, 50, 100, 0],
    [0.58, 50, 100, 29],
    [1.999, 50, 100, 99],
    [5, 50, 100, 99],
    [-1, 50, 100, 0],
    [1, 25, 0, 0],
  ])("%d s at %d fps in %d frames", (seconds, rate, frames, expected) => {
    expect(frameAtSeconds(seconds, rate, frames)).toBe(expected);
  });
});

/** A value of the schema's shape: its example where it gives one, else the first of its kind. */
function sampleOf(schema: Record<string, unknown>, root: Record<string, unknown>): unknown {
  if (typeof schema.$ref === "string") {
    const defs = root.$defs as Record<string, Record<string, unknown>>;
    return sampleOf(defs[schema.$ref.replace("#/$defs/", "")], root);
  }
  if (Array.isArray(schema.examples)) return schema.examples[0] as unknown;
  if (Array.isArray(schema.enum)) return schema.enum[0] as unknown;
  switch (schema.type) {
    case "object": {
      const properties = schema.properties as Record<string, Record<string, unknown>>;
      return Object.fromEntries(Object.entries(properties).map(([key, member]) => [key, sampleOf(member, root)]));
    }
    case "array": {
      const count = typeof schema.minItems === "number" ? schema.minItems : 1;
      return Array.from({ length: count }, () => sampleOf(schema.items as Record<string, unknown>, root));
    }
    case "integer":
      return 3;
    case "number":
      return 1.5;
    case "string":
      return "text";
    case "boolean":
      return true;
  }
  throw new Error(`no sample for ${JSON.stringify(schema)}`);
}

describe("the scene's shape", () => {
  it("is read member for member as scene.schema.json gives it", () => {
    const schema = sceneSchema as Record<string, unknown>;
    const answer = sampleOf(schema, schema);
    expect(parseScene(answer)).toEqual(answer);
  });
});

describe("parseScene", () => {
  const good = {
    frame: [1920, 1080],
    rate: 50,
    frames: 400,
    outline: true,
    font: "OPPO Sans 4.0",
    text_scale: 1,
    titles: [
      {
        text: "a",
        start: 0,
        duration: 250,
        size: 50,
        colour: "#ff8000",
        kind: "top",
        pan: [0, 0],
        tilt: 0.4,
        width: 120,
        height: 66,
        track: 2,
      },
    ],
    counts: { placed: 1, dropped: 0, delayed: 0 },
    tracks: 3,
  };

  it("reads a scene", () => {
    const scene = parseScene(good);
    expect(typeof scene).toBe("object");
    expect(scene).toMatchObject({ frame: [1920, 1080], rate: 50, frames: 400, outline: true, tracks: 3 });
    expect(typeof scene === "object" && scene.titles[0]).toEqual(good.titles[0]);
  });

  it("falls back for a look it cannot draw", () => {
    const scene = parseScene({ ...good, titles: [{ ...good.titles[0], colour: "red", kind: "sideways", width: -1 }] });
    expect(typeof scene === "object" && scene.titles[0]).toMatchObject({ colour: "#ffffff", kind: "scroll", width: 0 });
  });

  it.each([
    ["text", "no scene"],
    ["zero frame width", { ...good, frame: [0, 1080] }],
    ["no rate", { ...good, rate: 0 }],
    ["no titles list", { ...good, titles: null }],
    ["a title without a start", { ...good, titles: [{ ...good.titles[0], start: "0" }] }],
    ["a title without its pan", { ...good, titles: [{ ...good.titles[0], pan: [0] }] }],
  ])("refuses %s", (_name, answer) => {
    expect(typeof parseScene(answer)).toBe("string");
  });
});

describe("textScaleOf", () => {
  it.each([
    [{ layout: { text_scale: 1.5 } }, 1.5],
    [{ layout: { mode: "lanes" } }, 1],
    [{}, 1],
    [{ layout: { text_scale: 0 } }, 1],
    [{ layout: { text_scale: "2" } }, 1],
    [null, 1],
  ])("%j", (request, expected) => {
    expect(textScaleOf(request)).toBe(expected);
  });
});

describe("sceneSummary", () => {
  const scene = {
    frame: [1920, 1080] as [number, number],
    rate: 29.97002997,
    frames: 100,
    outline: true,
    font: "",
    text_scale: 1,
    titles: [title(), title()],
    counts: { placed: 2, dropped: 0, delayed: 0 },
    tracks: 2,
  };
  it.each([
    ["no losses", {}, "2 条弹幕 · 轨道 2 条 · 1920×1080 · 29.97 fps"],
    [
      "dropped and delayed",
      { counts: { placed: 2, dropped: 3, delayed: 1 } },
      "2 条弹幕 · 轨道 2 条 · 1920×1080 · 29.97 fps · 丢弃 3 · 延后 1",
    ],
  ])("%s", (_name, patch, expected) => {
    expect(sceneSummary({ ...scene, ...patch })).toBe(expected);
  });
});
