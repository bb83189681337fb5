import "./FormatMenu.css";

interface Props<Id extends string> {
  /** The select's name and class. */
  name: string;
  /** Its accessible name and tooltip. */
  label: string;
  formats: readonly { id: Id; label: string }[];
  value: Id;
  /** The known format an option's value names. */
  pick: (id: string) => { id: Id };
  onChange: (format: Id) => void;
}

/** A menu of formats: the timeline's beside the generate button, the video's beside its export. */
export function FormatMenu<Id extends string>({ name, label, formats, value, pick, onChange }: Props<Id>) {
  return (
    <select
      name={name}
      class={name}
      aria-label={label}
      title={label}
      value={value}
      onChange={(event) => onChange(pick((event.target as HTMLSelectElement).value).id)}
    >
      {formats.map((format) => (
        <option key={format.id} value={format.id}>
          {format.label}
        </option>
      ))}
    </select>
  );
}
