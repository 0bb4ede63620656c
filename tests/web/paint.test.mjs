// The paint example's page (dist/web/paint.html) in headless Chromium: the pointer
// lands on the canvas pixel under it at 1 x 1 and after Alt+2, at device pixel ratios
// 1 and 2, and full screen through the page's scaling and its black bands; the
// buttons paint and erase, the wheel sizes the brush, the arrows scroll, C clears,
// and each zoom shows every canvas pixel on whole device pixels. MORVAIN_DIST names
// dist/web/ (scripts/web).
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { createServer } from "node:http";
import { extname, join, normalize } from "node:path";
import { launchBrowser } from "./browser.mjs";

const DIST = process.env.MORVAIN_DIST;
const TYPES = { ".html": "text/html", ".js": "text/javascript", ".wasm": "application/wasm" };
const INK = [0x20, 0x38, 0x80], PAPER = [0xf4, 0xf0, 0xe8];

let server, browser, origin;

before(async () => {
  assert.ok(DIST, "MORVAIN_DIST names dist/web/");
  server = createServer((request, response) => {
    const path = normalize(decodeURIComponent(new URL(request.url, "http://x").pathname));
    try {
      const body = readFileSync(join(DIST, path));
      response.writeHead(200, { "Content-Type": TYPES[extname(path)] || "application/octet-stream" }).end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  await new Promise(resolve => server.listen(0, "127.0.0.1", resolve));
  origin = `http://127.0.0.1:${server.address().port}`;
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  server?.close();
});

async function open(query, viewport, deviceScaleFactor) {
  const page = await browser.newPage({ viewport, deviceScaleFactor });
  const errors = [];
  page.on("pageerror", error => errors.push(String(error)));
  await page.goto(origin + "/paint.html" + query);
  await settle(page);
  return { page, errors };
}

// A few frames later: whatever came before has been seen and drawn.
async function settle(page) {
  const now = await page.evaluate(() => Number(document.body.dataset.frames || 0));
  await page.waitForFunction(n => Number(document.body.dataset.frames || 0) >= n + 3, now, { timeout: 30000 });
}

// The canvas pixel (x, y)'s red, green and blue.
function pixel(page, x, y) {
  return page.evaluate(([x, y]) => Array.from(
    document.getElementById("canvas").getContext("2d").getImageData(x, y, 1, 1).data.slice(0, 3)), [x, y]);
}

// The canvas's box on the page, in CSS pixels.
function box(page) {
  return page.evaluate(() => {
    const r = document.getElementById("canvas").getBoundingClientRect();
    return { left: r.left, top: r.top, width: r.width, height: r.height };
  });
}

// The middle of canvas pixel (x, y) on the page, as the page shows it now.
async function at(page, x, y) {
  const b = await box(page);
  return [b.left + (x + 0.5) * b.width / 640, b.top + (y + 0.5) * b.height / 480];
}

async function click(page, x, y, button = "left") {
  await page.mouse.click(...await at(page, x, y), { button });
  await settle(page);
}

for (const ratio of [1, 2]) {
  test(`windowed at device pixel ratio ${ratio}: the pointer, the buttons, the wheel, the arrows and C, at 1 x 1 and 2 x 2`,
       async () => {
    const { page, errors } = await open("", { width: 1400, height: 1100 }, ratio);
    // Each canvas pixel covers a whole number of device pixels: 1, or 2 at ratio 2.
    const base = Math.max(1, Math.floor(ratio));
    assert.equal((await box(page)).width * ratio, 640 * base);

    await click(page, 100, 100);
    assert.deepEqual(await pixel(page, 100, 100), INK);
    assert.deepEqual(await pixel(page, 108, 100), PAPER, "radius 6");

    await page.keyboard.press("Alt+Digit2");
    await settle(page);
    assert.equal((await box(page)).width * ratio, 2 * 640 * base, "Alt+2: twice the size");
    await click(page, 300, 200);
    assert.deepEqual(await pixel(page, 300, 200), INK);
    assert.deepEqual(await pixel(page, 299, 200), INK);

    // Three notches away from the user: radius 12, opaque out to 11.
    await page.mouse.move(...await at(page, 400, 300));
    for (let i = 0; i < 3; i++) await page.mouse.wheel(0, -100);
    await settle(page);
    await click(page, 400, 300);
    assert.deepEqual(await pixel(page, 410, 300), INK);
    await click(page, 100, 100, "right");
    assert.deepEqual(await pixel(page, 100, 100), PAPER, "erased");

    await page.keyboard.press("ArrowRight");
    await settle(page);
    assert.deepEqual(await pixel(page, 300 - 32, 200), INK, "scrolled 32 to the right");
    await page.keyboard.press("KeyC");
    await settle(page);
    assert.deepEqual(await pixel(page, 300 - 32, 200), PAPER, "cleared");

    await page.keyboard.press("Escape");
    await page.waitForSelector("body[data-state=ended]", { timeout: 30000 });
    assert.equal(await page.evaluate(() => document.body.dataset.status), "0");
    assert.deepEqual(errors, []);
    await page.close();
  });
}

test("full screen on a larger page: the pointer through the 2 x scale and the black bands", async () => {
  const { page, errors } = await open("?full-screen", { width: 1280, height: 1024 }, 1);
  const b = await box(page);
  assert.deepEqual([b.left, b.top, b.width, b.height], [0, 32, 1280, 960]);
  // A click on the band above paints nothing; nor does the outline show with the pointer there.
  await page.mouse.click(640, 10);
  await settle(page);
  assert.deepEqual(await pixel(page, 320, 0), PAPER);
  await page.mouse.click(2 * 200 + 1, 32 + 2 * 150 + 1);
  await settle(page);
  assert.deepEqual(await pixel(page, 200, 150), INK);
  assert.deepEqual(await pixel(page, 200 + 8, 150), PAPER);
  await page.keyboard.press("Escape");
  await page.waitForSelector("body[data-state=ended]", { timeout: 30000 });
  assert.deepEqual(errors, []);
  await page.close();
});
