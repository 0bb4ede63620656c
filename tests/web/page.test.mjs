// The page of dist/web/ in headless Chromium, over a server of its own on 127.0.0.1:
// a still is byte for byte the Linux morvain-capture's frame, the live page shows the
// turning cloud (on the screen, opaque) without allocating in its loop, Escape ends
// it with the end shown, and a missing, oversized or broken file, a folder of another
// origin or a bad parameter shows its one line.
// MORVAIN_DIST names dist/web/, MORVAIN_CAPTURE the Linux morvain-capture (scripts/web).
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { extname, join, normalize } from "node:path";
import { launchBrowser } from "./browser.mjs";

const DIST = process.env.MORVAIN_DIST;
const CAPTURE = process.env.MORVAIN_CAPTURE;
const WIDTH = 640, HEIGHT = 480;
const TYPES = { ".html": "text/html", ".js": "text/javascript", ".wasm": "application/wasm" };

// Folders beside images/ that differ from it in one file each, for the refusals:
// the file answered by the function instead of images/'s.
const CHUNK = Buffer.alloc(64 * 1024);
const ALTERED = {
  "without-texture": { "txt3.jpg": response => response.writeHead(404).end() },
  "without-model": { "sx.jrc": response => response.writeHead(404).end() },
  // Says it holds 800 MB and sends no more than its first chunk.
  "huge-model": { "sx.jrc": response => response.writeHead(200, { "Content-Length": 800 * 1024 * 1024 }).write(CHUNK) },
  // No length said, and no end.
  "endless-texture": { "txt3.jpg": response => {
    response.writeHead(200);
    const more = () => { while (!response.destroyed && response.write(CHUNK)); };
    response.on("drain", more);
    more();
  } },
  "short-model": { "sy.jrc": response => response.writeHead(200).end(readFileSync(join(DIST, "images/sy.jrc")).subarray(0, 4000)) },
  "broken-connection": { "sc.jrc": response => response.socket.destroy() },
  // The first point's z out of range: the program's own refusal.
  "bad-model": { "sz.jrc": response => {
    const model = readFileSync(join(DIST, "images/sz.jrc"));
    model.writeInt32LE(4096, 0);
    response.writeHead(200).end(model);
  } },
};

function serve(requests = []) {
  const server = createServer((request, response) => {
    requests.push(request.url);
    let path = normalize(decodeURIComponent(new URL(request.url, "http://x").pathname));
    const [, top, name] = path.match(/^\/([^/]+)\/([^/]+)$/) || [];
    if (top in ALTERED) {
      if (name in ALTERED[top]) return ALTERED[top][name](response);
      path = "/images/" + name;
    }
    if (path.endsWith("/")) path += "index.html";
    let body;
    try {
      body = readFileSync(join(DIST, path));
    } catch {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { "Content-Type": TYPES[extname(path)] || "application/octet-stream" }).end(body);
  });
  return new Promise(resolve => server.listen(0, "127.0.0.1", () => resolve(server)));
}

// A second origin with the same files, which the page must never ask.
let server, browser, origin, other, otherOrigin;
const otherRequests = [];

before(async () => {
  assert.ok(DIST && CAPTURE, "MORVAIN_DIST and MORVAIN_CAPTURE name dist/web/ and morvain-capture");
  server = await serve();
  origin = `http://127.0.0.1:${server.address().port}`;
  other = await serve(otherRequests);
  otherOrigin = `http://127.0.0.1:${other.address().port}`;
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  for (const s of [server, other]) {
    s?.closeAllConnections();  // the answers that never end
    s?.close();
  }
});

async function open(query, viewport = { width: WIDTH, height: HEIGHT }) {
  const page = await browser.newPage({ viewport });
  const errors = [];
  page.on("pageerror", error => errors.push(String(error)));
  await page.goto(origin + "/" + query);
  return { page, errors };
}

function ended(page, timeout = 60000) {
  return page.waitForSelector("body[data-state=ended]", { timeout });
}

// The canvas's RGBA bytes as the page holds them.
async function canvasBytes(page) {
  const base64 = await page.evaluate(() => {
    const canvas = document.getElementById("canvas");
    const data = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
    let text = "";
    for (let i = 0; i < data.length; i += 0x8000) text += String.fromCharCode(...data.subarray(i, i + 0x8000));
    return btoa(text);
  });
  return Buffer.from(base64, "base64");
}

// Lit pixels and distinct colours of a PNG screenshot, decoded by the browser.
async function screenshotFigures(png) {
  const page = await browser.newPage();
  try {
    return await page.evaluate(async url => {
      const bitmap = await createImageBitmap(await (await fetch(url)).blob());
      const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
      const context = canvas.getContext("2d");
      context.drawImage(bitmap, 0, 0);
      const data = context.getImageData(0, 0, bitmap.width, bitmap.height).data;
      let lit = 0;
      const colours = new Set();
      for (let i = 0; i < data.length; i += 4) {
        const rgb = data[i] << 16 | data[i + 1] << 8 | data[i + 2];
        if (rgb !== 0) lit += 1;
        colours.add(rgb);
      }
      return { lit, colours: colours.size };
    }, "data:image/png;base64," + png.toString("base64"));
  } finally {
    await page.close();
  }
}

describe("the web page", () => {
  test("a still (times=) is byte for byte the Linux capture of the same times", async () => {
    const times = "0,1234,2048,4095,6000,8191,8192,-5";
    const folder = mkdtempSync(join(tmpdir(), "morvain-web-"));
    try {
      const raw = join(folder, "frame.raw");
      execFileSync(CAPTURE, ["--images", join(DIST, "images"), "--times", times, "-o", raw]);
      const expected = readFileSync(raw);  // little-endian Pixels: blue, green, red, alpha 0
      const { page, errors } = await open("?times=" + times);
      await ended(page);
      assert.equal(await page.getAttribute("body", "data-status"), "0");
      assert.equal(await page.textContent("#message"), "");
      assert.deepEqual(await page.locator("canvas").boundingBox(), { x: 0, y: 0, width: WIDTH, height: HEIGHT });
      const shown = await canvasBytes(page);
      assert.equal(shown.length, WIDTH * HEIGHT * 4);
      for (let i = 0; i < WIDTH * HEIGHT; ++i) {
        const want = [expected[4 * i + 2], expected[4 * i + 1], expected[4 * i], 255];
        const got = [...shown.subarray(4 * i, 4 * i + 4)];
        if (want.some((byte, k) => byte !== got[k]))
          assert.fail(`pixel ${i % WIDTH},${Math.floor(i / WIDTH)}: RGBA ${got} where the capture has ${want}`);
      }
      assert.deepEqual(errors, []);
      await page.close();
    } finally {
      rmSync(folder, { recursive: true, force: true });
    }
  });

  test("the live page shows the turning cloud, allocates nothing per frame, pauses while hidden, and Escape ends it", async () => {
    const { page, errors } = await open("", { width: 1000, height: 700 });
    const frames = async () => Number(await page.getAttribute("body", "data-frames"));
    const allocations = () => page.evaluate(() => Module._web_allocations());
    const reached = n => page.waitForFunction(n => Number(document.body.dataset.frames) >= n, n, { timeout: 60000 });
    await reached(30);
    const before = await allocations();
    const from = await frames();
    await reached(from + 60);
    assert.equal(await allocations(), before, "heap allocations during 60 frames");
    assert.equal(await page.getAttribute("body", "data-state"), "running");

    // Scaled up with its aspect kept, to the whole height of the window, centred.
    const box = await page.locator("canvas").boundingBox();
    assert.equal(box.height, 700);
    assert.ok(Math.abs(box.width - 700 * WIDTH / HEIGHT) < 1, `width ${box.width}`);
    assert.ok(Math.abs(box.x - (1000 - box.width) / 2) < 1, `left ${box.x}`);

    // What reaches the screen: the cloud, opaque, in many colours.
    const shot = await screenshotFigures(await page.screenshot());
    assert.ok(shot.lit > 40000, `${shot.lit} lit pixels on the screen`);
    assert.ok(shot.colours > 2000, `${shot.colours} colours on the screen`);

    // Hidden, the display is inactive and nothing is drawn; shown again, the frames go on.
    const setHidden = hidden => page.evaluate(hidden => {
      Object.defineProperty(document, "hidden", { value: hidden, configurable: true });
      document.dispatchEvent(new Event("visibilitychange"));
    }, hidden);
    await setHidden(true);
    await page.waitForTimeout(200);  // the frame in flight
    const stopped = await frames();
    await page.waitForTimeout(500);
    assert.equal(await frames(), stopped, "frames drawn while the page was hidden");
    await setHidden(false);
    await reached(stopped + 10);

    await page.keyboard.press("Escape");
    await ended(page);
    assert.equal(await page.getAttribute("body", "data-status"), "0");
    assert.match(await page.textContent("#message"), /^Morvain has ended \(exit status 0\)/);
    const last = await screenshotFigures(await page.screenshot());
    assert.ok(last.lit > 40000, "the last frame stays on the page");
    assert.deepEqual(errors, []);
    await page.close();
  });

  // The page's own refusals come before the program runs (no status); the program's
  // name the address its file came from. Each within seconds: a size is refused
  // before the rest of the file is read.
  const MODEL = "a model file is exactly 2366992 bytes";
  test("?MORVAIN_STATS=1 writes the table of the frames' stages to the console at the end", async () => {
    const { page, errors } = await open("?MORVAIN_STATS=1");
    const console = [];
    page.on("console", message => console.push(message.text()));
    await page.waitForFunction(() => Number(document.body.dataset.frames) >= 10, null, { timeout: 60000 });
    await page.keyboard.press("Escape");
    await ended(page);
    assert.equal(await page.getAttribute("body", "data-status"), "0");
    assert.match(await page.textContent("#message"), /^Morvain has ended \(exit status 0\)/);
    const first = console.findIndex(line => line.startsWith("MORVAIN_STATS: "));
    assert.ok(first >= 0, console.join("\n"));
    assert.match(console[first], /^MORVAIN_STATS: \d+ frames in [\d.]+ s, [\d.]+ frames per second$/);
    const stages = console.slice(first + 2, first + 7).map(line => line.slice(0, 12).trim());
    assert.deepEqual(stages, ["key query", "render", "convert", "flip or blit", "whole frame"]);
    assert.deepEqual(errors, []);
    await page.close();
  });

  const refusals = [
    { query: "?images=without-texture/", status: undefined,
      line: o => `can't fetch "${o}/without-texture/txt3.jpg": HTTP 404 Not Found` },
    { query: "?images=without-model", status: undefined,
      line: o => `can't fetch "${o}/without-model/sx.jrc": HTTP 404 Not Found` },
    { query: "?images=broken-connection/", status: undefined,
      line: o => `can't fetch "${o}/broken-connection/sc.jrc": the network failed (Failed to fetch)` },
    { query: "?images=huge-model/", status: undefined, line: o => `"${o}/huge-model/sx.jrc" is 838860800 bytes; ${MODEL}` },
    { query: "?images=short-model/", status: undefined, line: o => `"${o}/short-model/sy.jrc" is 4000 bytes; ${MODEL}` },
    { query: "?images=endless-texture/", status: undefined,
      line: o => `"${o}/endless-texture/txt3.jpg" is more than 16777216 bytes; a texture file has at most 16777216 bytes` },
    { query: "?images=bad-model/", status: "1", line: o => `${o}/bad-model/sz.jrc: point 0 has z 4096, outside 0 to 511` },
    { query: () => `?images=${otherOrigin}/images/`, status: undefined,
      line: o => `images="${otherOrigin}/images/": the page reads its images only from its own origin, ${o}` },
    { query: "?times=12,x", status: undefined, line: () => `times="12,x": wants whole milliseconds separated by commas` },
    { query: "?times=" + Array(1025).fill(7).join(","), status: undefined,
      line: () => "times= lists 1025 times; the page draws at most 1024" },
  ];
  for (const { query, status, line } of refusals) {
    const name = typeof query === "string" ? query.slice(0, 40) : "?images= of another origin";
    test(`${name} shows its one line`, async () => {
      const { page, errors } = await open(typeof query === "string" ? query : query());
      await ended(page, 20000);
      const message = await page.textContent("#message");
      assert.equal(message, line(origin));
      assert.equal((await page.getAttribute("body", "data-status")) ?? undefined, status);
      assert.deepEqual(errors, []);
      await page.close();
    });
  }
  test("no request goes to another origin", () => assert.deepEqual(otherRequests, []));
});
