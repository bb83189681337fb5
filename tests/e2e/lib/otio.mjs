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
