/** The overlay video's formats, as `render_video` takes them, and what the save dialog offers for each: the engine's table. */
import { ENGINE_TABLES, type VideoFormatRow } from "./tables";

/** A format's name: "prores", "png", … */
export type VideoFormat = string;
export type VideoFormatInfo = VideoFormatRow;

export const VIDEO_FORMATS: readonly VideoFormatInfo[] = ENGINE_TABLES.video_formats;

export const VIDEO_DIALOG_TITLE = ENGINE_TABLES.video_dialog_title;

export function videoFormat(id: string): VideoFormatInfo {
  return VIDEO_FORMATS.find((format) => format.id === id) ?? VIDEO_FORMATS[0];
}

/**
 * The name offered for the video: the timeline's name with the format's
 * extension, or for an image sequence the folder "NAME-png".
 */
export function videoFileName(timelineName: string, format: VideoFormatInfo): string {
  const base = timelineName.replace(/\.otio$/i, "");
  return format.extension === null ? `${base}-png` : `${base}.${format.extension}`;
}

/**
 * The save dialog's arguments for the format. An image sequence asks for the
 * folder to hold it (`directory`), where its own folder is then made.
 */
export function videoDialogOptions(timelineName: string, format: VideoFormatInfo) {
  const options = {
    title: VIDEO_DIALOG_TITLE,
    defaultPath: videoFileName(timelineName, format),
    filters: format.extension === null ? [] : [{ name: format.label, extensions: [format.extension] }],
  };
  return format.extension === null ? { ...options, directory: true } : options;
}

/** The path of an image sequence's own folder in the folder chosen for it. */
export function sequenceFolder(chosen: string, timelineName: string, format: VideoFormatInfo): string {
  const name = videoFileName(timelineName, format).split("/").pop() ?? "";
  return `${chosen.replace(/\/+$/, "")}/${name}`;
}
