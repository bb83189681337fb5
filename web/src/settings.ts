// Addresses injected by the native side before the page scripts run.
interface InjectedSettings {
  vendorBaseUrl?: unknown;
  siteUrl?: unknown;
}

declare global {
  interface Window {
    __RIBBONFALL__?: InjectedSettings;
  }
}

const DEFAULT_VENDOR_BASE_URL = "https://vendor.ribbonfall.example";
const DEFAULT_SITE_URL = "https://www.ribbonfall.example";

function pick(value: unknown, fallback: string): string {
  return typeof value === "string" && value !== "" ? value : fallback;
}

const injected: InjectedSettings = (typeof window !== "undefined" && window.__RIBBONFALL__) || {};

/** The vendor service's base address, without a trailing slash. */
export const vendorBaseUrl = pick(injected.vendorBaseUrl, DEFAULT_VENDOR_BASE_URL).replace(/\/+$/, "");

/** The vendor's web site, linked from the About view. */
export const siteUrl = pick(injected.siteUrl, DEFAULT_SITE_URL);
