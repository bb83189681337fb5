// Reads back a timeline file written by the program: what each comment's
// track says, enough to tell the request that produced it.
import { readFileSync } from "node:fs";

function titleText(html) {
  const match = html.match(/>([^<>]*)<\/span><\/p><\/body><\/html>$/);
  if (!match) throw new Error(`no title text in ${html.slice(-200)}`);
  return match[1];
}

/** Parses the file and returns { document, tracks: [{ text, rate, outsideOnly }] }. */
export function readTimeline(path) {
  const document = JSON.parse(readFileSync(path, "utf8"));
  if (document.OTIO_SCHEMA !== "Timeline.1") throw new Error(`${path} is not a timeline: ${document.OTIO_SCHEMA}`);
  const tracks = document.tracks.children.map((track) => {
    if (track.OTIO_SCHEMA !== "Track.1" || track.kind !== "Video") throw new Error("a child of the stack is not a video track");
    const clips = track.children.filter((child) => child.OTIO_SCHEMA === "Clip.1");
    if (clips.length !== 1) throw new Error(`a track holds ${clips.length} clips`);
    const [clip] = clips;
    const settings = clip.media_reference.parameters.Resolve_OTIO;
    const richText = settings.find((s) => s["Effect Name"] === "Rich Text");
    const stroke = settings.find((s) => s["Effect Name"] === "Stroke");
    const blob = richText.Parameters.find((p) => p["Parameter ID"] === "title blob");
    const outside = stroke.Parameters.find((p) => p["Parameter ID"] === "strokeOutsideOnly");
    return {
      text: titleText(blob["Title HTML"]),
      rate: clip.source_range.duration.rate,
      outsideOnly: outside["Parameter Value"],
    };
  });
  return { document, tracks };
}

/** How many tracks show each text. */
export function textCounts(tracks) {
  const counts = {};
  for (const { text } of tracks) counts[text] = (counts[text] ?? 0) + 1;
  return counts;
}

/**
 * Every clip of the file where the timeline puts it: { track, start,
 * duration, text, colour, pan, tilt }, with `start` counted from the
 * timeline's first frame (the gaps and clips before it on its track) and
 * `pan`/`tilt` the Transform's key frames as [[clip frame, value], ...].
 */
export function readClips(path) {
  const document = JSON.parse(readFileSync(path, "utf8"));
  const clips = [];
  document.tracks.children.forEach((track, trackIndex) => {
    let at = 0;
    for (const child of track.children) {
      const frames = child.source_range.duration.value;
      if (child.OTIO_SCHEMA === "Clip.1") {
        const transform = child.effects.find((e) => e.metadata.Resolve_OTIO["Effect Name"] === "Transform");
        const parameters = transform.metadata.Resolve_OTIO.Parameters;
        const keys = (id) =>
          Object.entries(parameters.find((p) => p["Parameter ID"] === id)["Key Frames"])
            .map(([frame, key]) => [Number(frame), key.Value])
            .sort((a, b) => a[0] - b[0]);
        const settings = child.media_reference.parameters.Resolve_OTIO;
        const html = settings
          .find((s) => s["Effect Name"] === "Rich Text")
          .Parameters.find((p) => p["Parameter ID"] === "title blob")["Title HTML"];
        // The comment sits in the template unchanged, "<" and all.
        const match = html.match(/color:(#[0-9a-fA-F]{6});">([\s\S]*)<\/span><\/p><\/body><\/html>$/);
        if (!match) throw new Error(`no colour and text in ${html.slice(-200)}`);
        const [, colour, text] = match;
        clips.push({
          track: trackIndex,
          start: at,
          duration: frames,
          text,
          colour,
          pan: keys("transformationPan"),
          tilt: keys("transformationTilt"),
        });
      }
      at += frames;
    }
  });
  return clips;
}

/** A key-framed value at a frame of its clip: linear between key frames, held before the first and after the last. */
export function keyedValue(keys, frame) {
  if (frame <= keys[0][0]) return keys[0][1];
  for (let i = 1; i < keys.length; i++) {
    const [f1, v1] = keys[i];
    if (frame <= f1) {
      const [f0, v0] = keys[i - 1];
      return v0 + ((v1 - v0) * (frame - f0)) / (f1 - f0);
    }
  }
  return keys[keys.length - 1][1];
}

/** The clips on screen at a timeline frame, each with its centre in frame pixels (x right, y down). */
export function clipsAt(clips, frame, [width, height]) {
  return clips
    .filter((clip) => clip.start <= frame && frame < clip.start + clip.duration)
    .map((clip) => {
      const local = frame - clip.start;
      return {
        ...clip,
        centre: [width / 2 + width * keyedValue(clip.pan, local), height / 2 - height * keyedValue(clip.tilt, local)],
      };
    });
}
