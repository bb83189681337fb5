/** The timeline's file formats, as `generate_danmaku` takes them in "output_format", and what the save dialog offers: the engine's table. */
import { ENGINE_TABLES, type TimelineFormatRow } from "./tables";

/** A format's name: "otio", "fcpxml", … */
export type TimelineFormat = string;
export type TimelineFormatInfo = TimelineFormatRow;

export const TIMELINE_FORMATS: readonly TimelineFormatInfo[] = ENGINE_TABLES.timeline_formats;

export function timelineFormat(id: string): TimelineFormatInfo {
  return TIMELINE_FORMATS.find((format) => format.id === id) ?? TIMELINE_FORMATS[0];
}

/** The save dialog's arguments: its title, the offered name ("NAME.otio") with the format's extension, and its filter. */
export function timelineDialogOptions(timelineName: string, format: TimelineFormatInfo) {
  return {
    title: format.title,
    filters: [{ name: format.filter, extensions: [format.extension] }],
    defaultPath: timelineName.replace(/\.otio$/i, "") + "." + format.extension,
  };
}

/** The request with the format named; OTIO leaves the request as it always was. */
export function withTimelineFormat<T extends object>(
  request: T,
  format: TimelineFormat,
): T & { output_format?: string } {
  return format === "otio" ? request : { ...request, output_format: format };
}
