/** The timeline's file formats, as `generate_danmaku` takes them in "output_format", and what the save dialog offers. */
export type TimelineFormat = "otio" | "fcpxml" | "mlt" | "ass";

export interface TimelineFormatInfo {
  id: TimelineFormat;
  /** What the format menu shows: the format and who opens it. */
  label: string;
  extension: string;
  /** The save dialog's filter name. */
  filter: string;
  /** The save dialog's title. */
  title: string;
}

export const TIMELINE_FORMATS: readonly TimelineFormatInfo[] = [
  // The OTIO filter's name is the one the dialog has always had.
  { id: "otio", label: "OTIO（DaVinci Resolve）", extension: "otio", filter: "OTIO File", title: "保存 OTIO 文件" },
  {
    id: "fcpxml",
    label: "FCPXML（Final Cut Pro / DaVinci Resolve）",
    extension: "fcpxml",
    filter: "FCPXML 文件",
    title: "保存 FCPXML 文件",
  },
  { id: "mlt", label: "MLT（Shotcut / Kdenlive）", extension: "mlt", filter: "MLT XML 文件", title: "保存 MLT 文件" },
  { id: "ass", label: "ASS 字幕（播放器）", extension: "ass", filter: "ASS 字幕文件", title: "保存 ASS 字幕文件" },
];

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
