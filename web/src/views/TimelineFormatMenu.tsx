import "./TimelineFormatMenu.css";
import { TIMELINE_FORMATS, type TimelineFormat, timelineFormat } from "../lib/targets";

/** The timeline format menu beside the generate button: which editor (or player) the file is for. */
export function TimelineFormatMenu(props: { value: TimelineFormat; onChange: (format: TimelineFormat) => void }) {
  return (
    <select
      name="timeline-format"
      class="timeline-format"
      aria-label="时间线格式"
      title="时间线格式"
      value={props.value}
      onChange={(event) => props.onChange(timelineFormat((event.target as HTMLSelectElement).value).id)}
    >
      {TIMELINE_FORMATS.map((format) => (
        <option key={format.id} value={format.id}>
          {format.label}
        </option>
      ))}
    </select>
  );
}
