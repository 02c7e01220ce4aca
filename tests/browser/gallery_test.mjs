// Opens the gallery during a reception and checks that the chart in progress
// grows without a reload and then appears in the archive.
import { createRequire } from "node:module";

const require = createRequire(process.env.NODE_PATH + "/");
const puppeteer = require("puppeteer-core");
const [url, browserPath, screenshot] = process.argv.slice(2);

function fail(why) {
  console.error("gallery test: " + why);
  process.exit(1);
}

async function open(page) {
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

const lines = (page) => page.$eval("#chart", (chart) => Number(chart.dataset.lines || 0));

const browser = await puppeteer.launch({
  executablePath: browserPath,
  headless: true,
  args: ["--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage"],
});
try {
  const page = await browser.newPage();
  await page.setViewport({ width: 1100, height: 900 });
  let loads = 0;
  page.on("load", () => ++loads);
  await open(page);

  await page.waitForFunction(() => Number(document.querySelector("#chart").dataset.lines || 0) > 0,
                             { timeout: 30000 });
  const first = await lines(page);
  await page.waitForFunction((seen) => Number(document.querySelector("#chart").dataset.lines) > seen,
                             { timeout: 30000 }, first);
  const later = await lines(page);
  const shown = await page.$eval("#lines", (count) => Number(count.textContent));
  if (shown < later) fail(`the line count says ${shown} with ${later} lines drawn`);
  const height = await page.$eval("#chart", (chart) => chart.getBoundingClientRect().height);
  if (height <= 0) fail("the chart in progress is not drawn");

  await page.waitForSelector("#archive img", { timeout: 60000 });
  const archived = await page.$eval("#archive img", (img) => new URL(img.src).pathname);
  if (!/^\/archive\/\d{8}T\d{6}Z\.png$/.test(archived)) fail("archive thumbnail " + archived);
  await page.waitForFunction(() => document.querySelector("#archive img").complete &&
                                   document.querySelector("#archive img").naturalWidth > 0,
                             { timeout: 10000 });
  if (loads !== 1) fail(`the page was loaded ${loads} times`);
  if (screenshot) await page.screenshot({ path: screenshot, fullPage: true });
  console.log(`gallery test: the chart grew from ${first} to ${later} lines, ` +
              `then ${archived} was archived`);
} finally {
  await browser.close();
}
