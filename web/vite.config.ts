import { defineConfig } from "vitest/config";

export default defineConfig({
  base: "/",
  esbuild: { jsx: "automatic", jsxImportSource: "preact" },
  server: { port: 1420, strictPort: true },
  // Qt WebEngine 6.4 (Debian 12) is Chromium 102.
  build: { outDir: "dist", emptyOutDir: true, target: "chrome102" },
  test: { include: ["src/**/*.test.ts"], environment: "node" },
});
