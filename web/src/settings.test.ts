import { describe, expect, it } from "vitest";
import { readSettings } from "./settings";

const none = { version: null, vendorBaseUrl: null, siteUrl: null };

describe("readSettings", () => {
  it.each([
    [
      "all three",
      { version: "1.4.2", vendorBaseUrl: "https://v.test", siteUrl: "https://site.test/en" },
      { version: "1.4.2", vendorBaseUrl: "https://v.test", siteUrl: "https://site.test/en" },
    ],
    ["nothing injected", undefined, none],
    ["null", null, none],
    ["not an object", "1.4.2", none],
    ["an empty object", {}, none],
    [
      "trailing slashes on the service address",
      { vendorBaseUrl: "https://v.test/api//" },
      { ...none, vendorBaseUrl: "https://v.test/api" },
    ],
    ["a service address of slashes only", { vendorBaseUrl: "///" }, none],
    ["empty and blank texts", { version: "", vendorBaseUrl: " ", siteUrl: "\t" }, none],
    ["values that are not text", { version: 1, vendorBaseUrl: ["https://v.test"], siteUrl: { href: "x" } }, none],
    ["unknown members ignored", { version: "2.0.0", extra: true }, { ...none, version: "2.0.0" }],
  ])("%s", (_name, injected, expected) => {
    expect(readSettings(injected)).toEqual(expected);
  });
});
