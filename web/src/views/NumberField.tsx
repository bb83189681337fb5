import { fieldNeedsRewrite } from "../lib/numbers";

interface Props {
  label: string;
  value: number;
  min?: number;
  max?: number;
  step: number | "any";
  read: (text: string) => number;
  onChange: (value: number) => void;
  name: string;
  hint?: string;
  /** Why the value is refused, shown under the field; null or absent when it is allowed. */
  error?: string | null;
  disabled?: boolean;
}

/** The line under a refused field, and the attributes that tie it to the field. */
function fieldError(name: string, error: string | null | undefined) {
  const id = `${name}-error`;
  const refused = error !== null && error !== undefined;
  return {
    attributes: refused ? { "aria-invalid": true as const, "aria-describedby": id, class: "invalid" } : {},
    line: refused ? (
      <span class="field-error" id={id}>
        {error}
      </span>
    ) : null,
  };
}

/**
 * A number field whose text is read on every change. The field is left
 * uncontrolled so that spellings such as "0.50" stay as typed; it is rewritten
 * only when the text's own value differs from what was read. A value changed
 * from outside shows only in a new field (give the field a new key).
 */
export function NumberField({ label, value, min, max, step, read, onChange, name, hint, error, disabled }: Props) {
  const refused = fieldError(name, error);
  const onInput = (event: Event) => {
    const input = event.currentTarget as HTMLInputElement;
    const text = input.value;
    const number = read(text);
    // A half-typed "-" or "1e" reads as empty; leave it so typing can go on.
    if (fieldNeedsRewrite(text, number) && !input.validity.badInput) {
      input.value = String(number);
      // The 0 of an emptied field is selected so that the next key replaces it.
      if (text === "") input.select();
    }
    onChange(number);
  };
  return (
    <div class="config-group">
      <label>
        <span class="label-text">{label}</span>
        <input
          type="number"
          name={name}
          min={min}
          max={max}
          step={step}
          defaultValue={String(value)}
          onInput={onInput}
          disabled={disabled}
          {...refused.attributes}
        />
        {hint !== undefined && <span class="hint">{hint}</span>}
      </label>
      {refused.line}
    </div>
  );
}

interface OptionalProps {
  label: string;
  value: number | null;
  min?: number;
  step: number | "any";
  read: (text: string) => number;
  onChange: (value: number | null) => void;
  name: string;
  placeholder: string;
  error?: string | null;
  disabled?: boolean;
}

/** A number field that may stay empty: empty means "not set" (null), and the placeholder says what that does. */
export function OptionalNumberField({
  label,
  value,
  min,
  step,
  read,
  onChange,
  name,
  placeholder,
  error,
  disabled,
}: OptionalProps) {
  const refused = fieldError(name, error);
  const onInput = (event: Event) => {
    const input = event.currentTarget as HTMLInputElement;
    if (input.value.trim() === "") {
      // "-" or "1e" on the way to a number also reads as empty; only a really empty field clears the value.
      if (!input.validity.badInput) onChange(null);
      return;
    }
    onChange(read(input.value));
  };
  return (
    <div class="config-group">
      <label>
        <span class="label-text">{label}</span>
        <input
          type="number"
          name={name}
          min={min}
          step={step}
          placeholder={placeholder}
          defaultValue={value === null ? "" : String(value)}
          onInput={onInput}
          disabled={disabled}
          {...refused.attributes}
        />
      </label>
      {refused.line}
    </div>
  );
}
