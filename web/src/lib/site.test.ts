import { describe, expect, it } from "vitest";
import { siteLink } from "./site";

describe("siteLink", () => {
  it.each([
    ["a page deep in the site", "https://makers.test/en/ribbonfall?x=1#top", "https://makers.test/", "makers.test"],
    ["the root already", "https://www.ribbonfall.example", "https://www.ribbonfall.example/", "www.ribbonfall.example"],
    ["a port kept in the address", "http://localhost:8080/a", "http://localhost:8080/", "localhost"],
    ["an address that does not parse, as it is", "not a url", "not a url", "not a url"],
  ])("%s", (_name, address, href, text) => {
    expect(siteLink(address)).toEqual({ href, text });
  });
});
