// Settings that the native side injects before the page's scripts run. The
// page keeps no copies of them: opened outside the program it has none, and
// the features that need one say so instead of guessing.
export interface PageSettings {
  /** The program's version. */
  version: string | null;
  /** The vendor service's base address, without a trailing slash. */
  vendorBaseUrl: string | null;
  /** The vendor's web site, linked from the About view. */
  siteUrl: string | null;
}

declare global {
  interface Window {
    __RIBBONFALL__?: unknown;
  }
}

function text(value: unknown): string | null {
  return typeof value === "string" && value.trim() !== "" ? value : null;
}

/** The settings in an injected value; anything missing or malformed reads as null. */
export function readSettings(injected: unknown): PageSettings {
  const source = injected !== null && typeof injected === "object" ? (injected as Record<string, unknown>) : {};
  const vendorBaseUrl = text(source.vendorBaseUrl)?.replace(/\/+$/, "") ?? null;
  return {
    version: text(source.version),
    vendorBaseUrl: vendorBaseUrl === "" ? null : vendorBaseUrl,
    siteUrl: text(source.siteUrl),
  };
}

export const settings: PageSettings = readSettings(typeof window !== "undefined" ? window.__RIBBONFALL__ : undefined);
