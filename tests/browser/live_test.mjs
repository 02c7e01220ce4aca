// SPDX-License-Identifier: GPL-3.0-or-later
// The live panel and the band on a station of the software controller: the
// panel is idle, counting down to the chart, turns to receiving with what
// the controller measures, goes idle again once the chart is over, and says
// "Not heard" of the next chart, sent where the band is noise; the
// waterfall and the spectrum line draw from the spectrum events.
import { launch } from "./browser.mjs";
const [url, browserPath, screenshot] = process.argv.slice(2);

function fail(why) {
  console.error("live panel test: " + why);
  process.exit(1);
}

const panel = (page) => page.$eval("#panel", (p) => ({
  state: p.className,
  said: p.querySelector("#state").textContent + " " + p.querySelector("#detail").textContent,
}));
// How many pixels of a canvas are not its background.
const drawn = (page, id) => page.$eval(id, (canvas) => {
  const { data } = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height);
  let lit = 0;
  for (let at = 0; at < data.length; at += 4)
    if (data[at + 3] > 0 && (data[at] > 40 || data[at + 1] > 60 || data[at + 2] > 80)) ++lit;
  return lit;
});

// Waits for what the page should come to show, or fails saying what it shows.
async function until(page, what, test, timeout) {
  try {
    await page.waitForFunction(test, { timeout });
  } catch {
    const now = await panel(page);
    fail(`never ${what}: the panel is ${now.state}, "${now.said}"`);
  }
}

const browser = await launch(browserPath);
try {
  const page = await browser.newPage();
  await page.setViewport({ width: 1100, height: 900 });
  const complaints = [];
  page.on("console", (m) => { if (m.type() === "error") complaints.push(m.text()); });
  page.on("pageerror", (e) => complaints.push(String(e)));
  for (let tries = 0; ; ++tries) {
    try {
      await page.goto(url, { waitUntil: "domcontentloaded" });
      break;
    } catch {
      if (tries === 100) fail("the gallery never answered at " + url);
      await new Promise((done) => setTimeout(done, 100));
    }
  }

  await until(page, "idle before the chart", () =>
      document.querySelector("#panel").className === "idle" &&
      /next Alpha Surface Analysis on [\d.]+ kHz in 0:\d\d/.test(document.querySelector("#detail").textContent),
      15000);
  const idle = await panel(page);

  await until(page, "receiving", () => document.querySelector("#panel").className === "receiving",
              60000);
  await until(page, "a waterfall and lines", () =>
      Number(document.querySelector("#waterfall").dataset.rows || 0) >= 12 &&
      /[1-9]\d* lines? so far/.test(document.querySelector("#detail").textContent), 60000);
  const receiving = await panel(page);
  for (const told of ["Alpha Surface Analysis", " kHz", "SNR ", "level ", "offset ",
                      "120 lines a minute", "IOC 576", " so far"])
    if (!receiving.said.includes(told)) fail(`receiving, the panel does not tell "${told}": ${receiving.said}`);
  const waterfall = await drawn(page, "#waterfall");
  const spectrum = await drawn(page, "#spectrum");
  // Rows of the band fill the waterfall's top; the line and its marks cross the spectrum.
  if (waterfall < 12 * 100) fail(`the waterfall has ${waterfall} pixels drawn`);
  if (spectrum < 400) fail(`the spectrum line has ${spectrum} pixels drawn`);
  if (screenshot) await page.screenshot({ path: screenshot, fullPage: true });

  await until(page, "idle after the chart", () => document.querySelector("#panel").className === "idle",
              90000);
  const after = await panel(page);
  // Over, or already the next one's start sought: the two are a few seconds apart.
  if (!/is over|listening for its start/.test(after.said))
    fail("after the chart the panel says " + after.said);
  // The next chart, on a frequency of noise alone.
  await until(page, "not heard", () => document.querySelector("#panel").className === "unheard",
              60000);
  const unheard = await panel(page);
  if (!/^Not heard Alpha Sea State is due on [\d.]+ kHz and nothing usable is heard, noise level -?[\d.]+ dB$/
      .test(unheard.said))
    fail("the chart missed, the panel says " + unheard.said);
  if (complaints.length) fail("the page complained: " + complaints.join("; "));
  console.log(`live panel test: "${idle.said}", then "${receiving.said}", then "${after.said}", ` +
              `then "${unheard.said}"; ` +
              `${waterfall} pixels of waterfall`);
} finally {
  await browser.close();
}
