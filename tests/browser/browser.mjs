// SPDX-License-Identifier: GPL-3.0-or-later
// Debian's chromium, headless, as every browser test of the gallery starts it.
import { createRequire } from "node:module";

const require = createRequire(process.env.NODE_PATH + "/");
const puppeteer = require("puppeteer-core");

export function launchBrowser(executablePath) {
  return puppeteer.launch({
    executablePath,
    headless: true,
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
