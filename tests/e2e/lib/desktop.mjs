// The X side of the program under Xvfb: windows by title, the native menu,
// the native save dialog and screen captures. There is no window manager, so
// windows have no frames and new ones land on top.
import { execFile } from "node:child_process";
import { promisify } from "node:util";
import { waitFor } from "./harness.mjs";

const run = promisify(execFile);

export const TITLES = {
  main: "弹幕生成器 - Ribbonfall",
  about: "关于 Ribbonfall",
  feedback: "反馈意见",
  saveDialog: "保存 OTIO 文件",
  videoDialog: "导出透明视频",
  openDialog: "导入弹幕文件",
  // An open menu is a window of its own, named after the application.
  menuPopup: "Ribbon Fall",
};

// The menu's items in order; separators are skipped by the arrow keys.
const MENU_ITEMS = ["about", "check_update", "feedback", "quit"];
export const MENU_BAR_HEIGHT = 19;

export async function xdotool(...args) {
  const { stdout } = await run("xdotool", args);
  return stdout.trim();
}

async function visibleIds() {
  try {
    const out = await xdotool("search", "--onlyvisible", "--name", "");
    return out ? out.split("\n") : [];
  } catch (error) {
    if (error.code === 1) return []; // xdotool's "nothing found"
    throw error;
  }
}

async function titleOf(id) {
  return xdotool("getwindowname", id).catch(() => null); // the window may be gone already
}

/**
 * Ids of the visible windows with exactly this title. The titles are
 * compared here: xdotool's own name search reads only WM_NAME, which Qt's
 * menu pop-ups do not set.
 */
export async function visibleWindows(title) {
  const ids = await visibleIds();
  const titles = await Promise.all(ids.map(titleOf));
  return ids.filter((_, i) => titles[i] === title);
}

export async function waitForWindow(title, { timeout = 15_000 } = {}) {
  const ids = await waitFor(`a visible window titled "${title}"`, () => visibleWindows(title).then((w) => w.length && w), {
    timeout,
  });
  return ids[0];
}

export async function waitForNoWindow(title, { timeout = 10_000 } = {}) {
  await waitFor(`no visible window titled "${title}"`, async () => (await visibleWindows(title)).length === 0, {
    timeout,
  });
}

export async function geometry(id) {
  const out = await xdotool("getwindowgeometry", "--shell", id);
  const value = (key) => Number(out.match(new RegExp(`^${key}=(-?\\d+)$`, "m"))[1]);
  return { x: value("X"), y: value("Y"), width: value("WIDTH"), height: value("HEIGHT") };
}

/** Title and geometry of every visible window, for failure reports. */
export async function describeWindows() {
  const ids = await visibleIds();
  return Promise.all(ids.map(async (id) => ({ id, title: await titleOf(id), ...(await geometry(id).catch(() => ({}))) })));
}

export async function screenSize() {
  const out = await xdotool("getdisplaygeometry");
  const [width, height] = out.split(/\s+/).map(Number);
  return { width, height };
}

/**
 * Chooses an item of the "Ribbonfall" menu in the window with this title:
 * a click on the menu bar opens the menu, the arrow keys walk to the item.
 */
export async function chooseMenuItem(windowTitle, item) {
  const steps = MENU_ITEMS.indexOf(item) + 1;
  if (steps === 0) throw new Error(`no menu item ${item}`);
  const id = await waitForWindow(windowTitle);
  const { x, y } = await geometry(id);
  await waitForNoWindow(TITLES.menuPopup);
  await xdotool("mousemove", String(x + 30), String(y + Math.floor(MENU_BAR_HEIGHT / 2)), "click", "1");
  await waitForWindow(TITLES.menuPopup, { timeout: 5000 });
  for (let i = 0; i < steps; i++) await xdotool("key", "Down");
  await xdotool("key", "Return");
  await waitForNoWindow(TITLES.menuPopup, { timeout: 5000 });
}

/**
 * Answers the native save dialog: `path` typed over the proposed name, or
 * the proposed name kept (`path` undefined), or `cancel`. With `replace` the
 * chosen file exists already, and the dialog's question whether to replace
 * it (a message box with the dialog's title) is answered yes.
 */
export async function answerSaveDialog({
  path,
  cancel = false,
  replace = false,
  title = TITLES.saveDialog,
  timeout = 15_000,
} = {}) {
  const id = await waitForWindow(title, { timeout });
  await xdotool("windowfocus", "--sync", id);
  if (cancel) {
    await xdotool("key", "--clearmodifiers", "Escape");
  } else {
    if (path !== undefined) {
      await xdotool("key", "--clearmodifiers", "ctrl+a");
      await xdotool("type", "--delay", "10", path);
    }
    await xdotool("key", "--clearmodifiers", "Return");
    if (replace) {
      const question = await waitFor("the question whether to replace the file", async () => {
        const shown = await visibleWindows(title);
        return shown.find((other) => other !== id);
      });
      await xdotool("windowfocus", "--sync", question);
      await xdotool("key", "--clearmodifiers", "alt+y");
    }
  }
  await waitForNoWindow(title);
}

/**
 * Answers the native open dialog of the import source: the absolute `path`
 * typed into its name field, or several `paths` as the dialog takes them
 * ("a" "b"), or `cancel`.
 */
export async function answerOpenDialog({ path, paths, cancel = false, timeout = 15_000 } = {}) {
  const id = await waitForWindow(TITLES.openDialog, { timeout });
  await xdotool("windowfocus", "--sync", id);
  if (cancel) {
    await xdotool("key", "--clearmodifiers", "Escape");
  } else {
    await xdotool("key", "--clearmodifiers", "ctrl+a");
    await xdotool("type", "--delay", "10", paths ? paths.map((p) => `"${p}"`).join(" ") : path);
    await xdotool("key", "--clearmodifiers", "Return");
  }
  await waitForNoWindow(TITLES.openDialog);
}

/** Captures what the screen shows of one window, native menu bar included. */
export async function captureWindow(id, file) {
  const { x, y, width, height } = await geometry(id);
  await run("import", ["-window", "root", "-crop", `${width}x${height}+${x}+${y}`, "+repage", file]);
}

/**
 * Size and spread of the grey levels (0 for a single colour, up to 0.5) of an
 * image file, or of the part of it in `crop` ({ x, y, width, height }).
 */
export async function imageStats(file, crop) {
  const region = crop
    ? ["-crop", `${Math.round(crop.width)}x${Math.round(crop.height)}+${Math.round(crop.x)}+${Math.round(crop.y)}`, "+repage"]
    : [];
  const { stdout } = await run("convert", [file, ...region, "-format", "%w %h %[fx:standard_deviation]", "info:"]);
  const [width, height, deviation] = stdout.trim().split(" ").map(Number);
  return { width, height, deviation };
}

// Asks a window to close the way a window manager's close button does: a
// WM_DELETE_WINDOW client message (there is no window manager to send it).
const CLOSE_SCRIPT = `
import ctypes, sys
x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
x.XFlush.argtypes = [ctypes.c_void_p]
x.XCloseDisplay.argtypes = [ctypes.c_void_p]
class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]
class Event(ctypes.Union):
    _fields_ = [("client", ClientMessage), ("pad", ctypes.c_long * 24)]
display = x.XOpenDisplay(None)
if not display:
    sys.exit("no display")
window = int(sys.argv[1])
event = Event()
event.client.type = 33  # ClientMessage
event.client.window = window
event.client.message_type = x.XInternAtom(display, b"WM_PROTOCOLS", 0)
event.client.format = 32
event.client.data[0] = x.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
event.client.data[1] = 0  # CurrentTime
x.XSendEvent(display, window, 0, 0, ctypes.byref(event))
x.XFlush(display)
x.XCloseDisplay(display)
`;

export async function closeWindow(id) {
  await run("python3", ["-c", CLOSE_SCRIPT, String(id)]);
}

/** The window's size hints: { min: [w, h] | null, max: [w, h] | null }. */
export async function sizeHints(id) {
  const { stdout } = await run("xprop", ["-id", String(id), "WM_NORMAL_HINTS"]);
  const pair = (label) => {
    const match = stdout.match(new RegExp(`program specified ${label} size: (\\d+) by (\\d+)`));
    return match ? [Number(match[1]), Number(match[2])] : null;
  };
  return { min: pair("minimum"), max: pair("maximum") };
}
