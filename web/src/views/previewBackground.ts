import { useRef, useState } from "preact/hooks";

/** The picture behind the titles, picked from a file; null for the checkerboard. */
export function useBackground(failed: (reason: string) => void) {
  const [picture, setPicture] = useState<ImageBitmap | null>(null);
  const [name, setName] = useState<string | null>(null);
  const input = useRef<HTMLInputElement>(null);

  const pick = (event: Event) => {
    const file = (event.currentTarget as HTMLInputElement).files?.[0];
    if (!file) return;
    createImageBitmap(file).then(
      (bitmap) => {
        setPicture(bitmap);
        setName(file.name);
      },
      () => failed(`无法读取图片 ${file.name}`),
    );
  };

  const clear = () => {
    setPicture(null);
    setName(null);
    if (input.current) input.current.value = "";
  };

  return { picture, name, input, pick, clear };
}
