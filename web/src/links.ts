import { openExternal } from "./bridge";

const EXTERNAL_SCHEMES = new Set(["http:", "https:", "mailto:", "tel:"]);

/**
 * The address a click should open in the system's handler instead of the
 * web view, or null to leave the click alone.
 */
export function externalTarget(event: MouseEvent, base: string): string | null {
  if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return null;
  const link = event
    .composedPath()
    .find((node): node is HTMLAnchorElement => node instanceof Element && node.localName === "a");
  const href = link?.getAttribute("href");
  if (!link || !href) return null;
  if (link.target !== "_blank" && !event.ctrlKey && !event.shiftKey) return null;
  let url: URL;
  try {
    url = new URL(href, base);
  } catch {
    return null;
  }
  return EXTERNAL_SCHEMES.has(url.protocol) ? url.href : null;
}

/** Sends new-window and modifier clicks on web, mail and phone links to the system. */
export function installLinkHandling(target: Window = window): void {
  target.addEventListener("click", (event) => {
    const url = externalTarget(event, target.location.href);
    if (url === null) return;
    event.preventDefault();
    openExternal(url).catch((error) => console.error("Failed to open URL:", error));
  });
}
