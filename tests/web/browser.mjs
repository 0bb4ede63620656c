// The headless browser the page tests drive.
import { chromium } from "playwright-core";

// Debian's Chromium; no connection leaves the machine: the browser's own
// background services are off.
export function launchBrowser() {
  return chromium.launch({
    executablePath: "/usr/bin/chromium",
    args: ["--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
           "--disable-component-update", "--disable-sync"],
  });
}
