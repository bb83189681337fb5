/** The About view's link to the vendor site: the site's root, shown by its host name. */
export function siteLink(address: string): { href: string; text: string } {
  try {
    const url = new URL(address);
    return { href: new URL("/", url).href, text: url.hostname };
  } catch {
    return { href: address, text: address };
  }
}

/** Shown instead of the link when the page was opened outside the program. */
export const NO_SITE_TEXT = "未设置";
