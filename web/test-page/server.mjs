// A tiny static server for dist: index.html for unknown paths, like the shell.
import { createServer } from "node:http";
import { readFile, stat } from "node:fs/promises";
import { extname, join, normalize, sep } from "node:path";

const TYPES = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".png": "image/png",
  ".svg": "image/svg+xml",
};

// The shell serves Qt's qwebchannel.js; the tests inject their own channel instead.
const CHANNEL_STAND_IN = "/* qwebchannel.js stand-in: the test injects QWebChannel */\n";

export async function serveDist(root) {
  const server = createServer(async (request, response) => {
    const path = decodeURIComponent(new URL(request.url, "http://x").pathname);
    if (path === "/qwebchannel.js") {
      response.writeHead(200, { "Content-Type": TYPES[".js"] });
      response.end(CHANNEL_STAND_IN);
      return;
    }
    let file = normalize(join(root, path));
    if (!file.startsWith(root + sep) || !(await isFile(file))) file = join(root, "index.html");
    response.writeHead(200, { "Content-Type": TYPES[extname(file)] ?? "application/octet-stream" });
    response.end(await readFile(file));
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address();
  return { origin: `http://127.0.0.1:${port}`, close: () => new Promise((resolve) => server.close(resolve)) };
}

async function isFile(path) {
  try {
    return (await stat(path)).isFile();
  } catch {
    return false;
  }
}
