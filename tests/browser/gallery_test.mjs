// SPDX-License-Identifier: GPL-3.0-or-later
// Opens the gallery during a reception while every stream it allows is
// taken: the page shows the archive and schedule it asks for plainly and
// tries the stream again, waiting longer each time. Once streams are free it
// follows: the chart in progress grows without a reload and then appears in
// the archive.
import { launch, open as openAt } from "./browser.mjs";
import net from "node:net";

const [url, browserPath, screenshot, seeded] = process.argv.slice(2);
const mostStreams = 8;

function fail(why) {
  console.error("gallery test: " + why);
  process.exit(1);
}

const open = (page) => openAt(page, url, fail);

// A page of our own that follows the stream, taking what comes.
function holdStream() {
  return new Promise((resolve, reject) => {
    const socket = net.connect(Number(new URL(url).port), "127.0.0.1");
    let head = "";
    socket.on("connect", () => socket.write("GET /events HTTP/1.1\r\nHost: x\r\n\r\n"));
    socket.on("data", (bytes) => {
      if (head.includes("\r\n\r\n")) return;
      head += bytes;
      if (!head.includes("\r\n\r\n")) return;
      if (head.startsWith("HTTP/1.1 200")) resolve(socket);
      else reject(new Error(head.split("\r\n")[0]));
    });
    socket.on("error", reject);
  });
}

async function holdStreams() {
  for (let tries = 0; tries < 100; ++tries) {
    const held = [];
    try {
      for (let i = 0; i < mostStreams; ++i) held.push(await holdStream());
      return held;
    } catch {
      // What this try took would keep the places the next one needs.
      for (const socket of held) socket.destroy();
      await new Promise((done) => setTimeout(done, 100));
    }
  }
  fail("the gallery never gave " + mostStreams + " streams at " + url);
}

const lines = (page) => page.$eval("#chart", (chart) => Number(chart.dataset.lines || 0));

const browser = await launch(browserPath);
try {
  const page = await browser.newPage();
  await page.setViewport({ width: 1100, height: 900 });
  let loads = 0;
  page.on("load", () => ++loads);
  // The streams turned down on purpose aside, the page says nothing is wrong
  // (no icon missing, no event it cannot read).
  const complaints = [];
  page.on("console", (m) => {
    if (m.type() === "error" && !m.text().includes("503")) complaints.push(m.text());
  });
  page.on("pageerror", (e) => complaints.push(String(e)));
  const refused = [];
  page.on("response", (answer) => {
    if (new URL(answer.url()).pathname === "/events" && answer.status() === 503)
      refused.push(Date.now());
  });
  const held = await holdStreams();
  await open(page);

  // Turned down, the page shows what the station knows, and nothing false.
  await page.waitForFunction((name) =>
      [...document.querySelectorAll("#strip img")].some((img) => img.alt === name) &&
      document.querySelectorAll("#schedule tr").length === 2 &&
      document.querySelector("#next").textContent.startsWith("Next: dwd-hamburg"),
      { timeout: 15000 }, seeded);
  const said = await page.$eval("main", (main) => main.textContent);
  for (const falsely of ["No schedule", "Nothing archived yet", "Nothing scheduled"])
    if (said.includes(falsely)) fail(`the page turned down says "${falsely}"`);
  await page.waitForFunction(() => document.querySelector("#live").textContent.includes("trying again"),
                             { timeout: 5000 });
  const deadline = Date.now() + 15000;
  while (refused.length < 3 && Date.now() < deadline)
    await new Promise((done) => setTimeout(done, 50));
  if (refused.length < 3) fail(`the stream was asked for ${refused.length} times in 15 s`);
  const [first503, second503, third503] = refused;
  if (!(third503 - second503 > second503 - first503))
    fail(`no back-off: tries at ${refused.map((t) => t - first503).join(", ")} ms`);
  for (const socket of held) socket.destroy();

  await page.waitForFunction(() => Number(document.querySelector("#chart").dataset.lines || 0) > 0,
                             { timeout: 30000 });
  const first = await lines(page);
  await page.waitForFunction((seen) => Number(document.querySelector("#chart").dataset.lines) > seen,
                             { timeout: 30000 }, first);
  const later = await lines(page);
  const panel = await page.$eval("#panel", (panel) => panel.className + ": " + panel.textContent.trim());
  if (!panel.startsWith("receiving: Receiving")) fail("the live panel says " + panel);
  const shown = await page.$eval("#lines", (count) => Number(count.textContent));
  if (shown < later) fail(`the line count says ${shown} with ${later} lines drawn`);
  const height = await page.$eval("#chart", (chart) => chart.getBoundingClientRect().height);
  if (height <= 0) fail("the chart in progress is not drawn");

  const newest = (name) => document.querySelector("#strip img").alt !== name;
  await page.waitForFunction(newest, { timeout: 60000 }, seeded);
  const archived = await page.$eval("#strip img", (img) => new URL(img.src).pathname);
  if (!/^\/archive\/\d{8}T\d{6}Z-thumb\.png$/.test(archived)) fail("archive thumbnail " + archived);
  await page.waitForFunction(() => document.querySelector("#strip img").complete &&
                                   document.querySelector("#strip img").naturalWidth > 0,
                             { timeout: 10000 });
  if (loads !== 1) fail(`the page was loaded ${loads} times`);
  if (complaints.length) fail("the page complained: " + complaints.join("; "));
  if (screenshot) await page.screenshot({ path: screenshot, fullPage: true });
  console.log(`gallery test: turned down ${refused.length} times, then the chart grew from ` +
              `${first} to ${later} lines, then ${archived} was archived`);
} finally {
  await browser.close();
}
