// SPDX-License-Identifier: GPL-3.0-or-later
// What the browser tests share: Debian's chromium, headless, through
// puppeteer-core (found on NODE_PATH), and a page opened once the station
// answers.
import { createRequire } from "node:module";

const require = createRequire(process.env.NODE_PATH + "/");
const puppeteer = require("puppeteer-core");

export function launch(executablePath) {
  return puppeteer.launch({
    executablePath,
    headless: true,
    protocolTimeout: 600000,  // a long chart waited for
    // Chromium's sandbox will not start as root; a user keeps it.
    args: [
      ...(process.getuid?.() === 0 ? ["--no-sandbox"] : []),
      "--disable-gpu",
      "--disable-dev-shm-usage",
      "--disable-background-networking",
      "--disable-component-update",
      "--no-first-run",
    ],
  });
}

// Opens url in page, trying again while the station is starting.
export async function open(page, url, fail) {
  for (let tries = 0; tries < 100; ++tries) {
    try {
      await page.goto(url, { waitUntil: "domcontentloaded" });
      return;
    } catch {
      await new Promise((done) => setTimeout(done, 100));
    }
  }
  fail("the gallery never answered at " + url);
}
