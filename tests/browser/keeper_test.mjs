// SPDX-License-Identifier: GPL-3.0-or-later
// A keeper's day in the browser: the chart due on a dead frequency shows as
// not heard in the day strip and the plan, the chart heard after it joins
// the strip without a reload, and the viewer zooms (wheel and pinch), pans,
// fits and turns it, the turn kept for the chart. The day before is a click
// away; the station filter leaves one station's charts.
import { launch, open as openAt } from "./browser.mjs";

const [url, browserPath, shots, seeded, minutes] = process.argv.slice(2);

function fail(why) {
  console.error("keeper test: " + why);
  process.exit(1);
}
const near = (a, b, within) => Math.abs(a - b) <= within;

const open = (page) => openAt(page, url, fail);
const viewOf = (page) => page.$eval("#viewer", (v) => ({
  scale: Number(v.dataset.scale), x: Number(v.dataset.x), y: Number(v.dataset.y),
  turn: Number(v.dataset.turn), shown: v.dataset.shown || "", hidden: v.hidden,
  stage: document.getElementById("stage").getBoundingClientRect().toJSON(),
  picture: [document.getElementById("picture").naturalWidth, document.getElementById("picture").naturalHeight],
}));
async function shot(page, name) {
  if (shots) await page.screenshot({ path: shots + "/" + name });
}

const browser = await launch(browserPath);
try {
  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 900 });
  const complaints = [];
  page.on("console", (m) => { if (m.type() === "error") complaints.push(m.text()); });
  page.on("pageerror", (e) => complaints.push(String(e)));
  let loads = 0;
  page.on("load", () => ++loads);
  await open(page);

  // The plan of the day, both charts in it; Hamburg's not heard once it ends.
  await page.waitForFunction(() => document.querySelectorAll("#plan-list tr").length === 2,
                             { timeout: 15000 });
  await page.waitForSelector("#strip .card.missed", { timeout: 40000 });
  const missed = await page.$eval("#strip .card.missed", (card) => card.textContent);
  if (!/Not heard/.test(missed) || !/06:15 UTC · Hamburg/.test(missed) || !/Surface Analysis/.test(missed))
    fail("the missed card says " + missed);
  const hamburgRow = await page.$eval("#plan-list tr", (row) => row.textContent);
  if (!/Hamburg.*not heard/.test(hamburgRow)) fail("the plan says " + hamburgRow);

  // Boston's chart comes in and joins the strip, newest first.
  await page.waitForFunction(() => {
    const img = document.querySelector("#strip .card:not(.missed) img");
    return img && img.alt.includes("boston") && img.complete && img.naturalWidth > 0;
  }, { timeout: 90000 + 60000 * Number(minutes || 1) });
  const first = await page.$eval("#strip .card", (card) => card.className + ": " + card.textContent);
  if (!/^card: 06:1\d UTC · BostonWind Wave Analysis\d+% · 7878.1 kHz/.test(first))
    fail("the newest card says " + first);
  const thumb = await page.$eval("#strip .card img", (img) => new URL(img.src).pathname);
  if (!/-thumb\.png$/.test(thumb)) fail("the strip loads " + thumb + ", not a thumbnail");
  await page.waitForFunction(() => /received/.test(document.querySelectorAll("#plan-list tr")[1].textContent),
                             { timeout: 10000 });
  await shot(page, "gallery-page.png");

  // The viewer: fitted to the width, zoomed at the pointer, dragged, turned.
  await page.click("#strip .card button.open");
  await page.waitForFunction(() => document.getElementById("viewer").dataset.shown, { timeout: 10000 });
  let v = await viewOf(page);
  if (!v.shown.endsWith("-grey.png")) fail("the viewer shows " + v.shown + " first, not the grey picture");
  if (!near(v.scale * v.picture[0], v.stage.width, 2)) fail(`fitted ${v.scale} x ${v.picture[0]} to ${v.stage.width}`);
  const middle = { x: v.stage.x + v.stage.width / 2, y: v.stage.y + v.stage.height / 2 };
  await page.mouse.move(middle.x + 100, middle.y);
  await page.mouse.wheel({ deltaY: -400 });
  await page.waitForFunction((was) => Number(document.getElementById("viewer").dataset.scale) > was * 1.5,
                             { timeout: 3000 }, v.scale);
  const zoomed = await viewOf(page);
  // The point under the pointer stays under it.
  const k = zoomed.scale / v.scale;
  if (!near(zoomed.x, 100 + (v.x - 100) * k, 2) || !near(zoomed.y, v.y * k, 2))
    fail(`zoomed about the wrong point: ${JSON.stringify([v, zoomed])}`);
  await page.mouse.move(middle.x, middle.y);
  await page.mouse.down();
  await page.mouse.move(middle.x - 60, middle.y + 40, { steps: 5 });
  await page.mouse.up();
  const panned = await viewOf(page);
  if (!near(panned.x - zoomed.x, -60, 1) || !near(panned.y - zoomed.y, 40, 1))
    fail(`dragged 60 left and 40 down, moved ${panned.x - zoomed.x}, ${panned.y - zoomed.y}`);
  await page.click("#turn-right");
  await page.click("#fit-height");
  v = await viewOf(page);
  if (v.turn !== 90) fail("turned to " + v.turn);
  if (!near(v.scale * v.picture[0], v.stage.height, 2)) fail("the turned chart does not fit the height");
  await page.click("#show-bits");
  await page.waitForFunction(() => !document.getElementById("viewer").dataset.shown.endsWith("-grey.png"),
                             { timeout: 5000 });
  const record = await page.$eval("#record", (pre) => JSON.parse(pre.textContent));
  if (record.station !== "Boston" || typeof record.quality !== "number") fail("the record beside it: " + JSON.stringify(record));
  const download = await page.$eval("#download", (a) => new URL(a.href).pathname);
  if (!/^\/archive\/\d{8}T\d{6}Z-boston-wind-wave-analysis\.png$/.test(download)) fail("download " + download);
  await page.keyboard.press("Escape");
  // Opened again, and after a reload, the chart keeps its turn.
  await page.reload({ waitUntil: "domcontentloaded" });
  await page.waitForSelector("#strip .card:not(.missed) button.open", { timeout: 10000 });
  await page.click("#strip .card:not(.missed) button.open");
  await page.waitForFunction(() => document.getElementById("viewer").dataset.shown, { timeout: 10000 });
  if ((await viewOf(page)).turn !== 90) fail("the turn was not kept for the chart");
  await page.click("#turn-left");
  if ((await viewOf(page)).turn !== 0) fail("turned back to " + (await viewOf(page)).turn);
  await page.click("#close-viewer");

  // The station filter, and the day before.
  await page.select("#station", "Hamburg");
  let cards = await page.$$eval("#strip .card", (all) => all.map((c) => c.className));
  if (cards.join() !== "card missed") fail("Hamburg's charts: " + cards.join());
  await page.select("#station", "");
  await page.click("#earlier");
  await page.waitForFunction((name) => [...document.querySelectorAll("#strip img")].some((img) => img.alt === name),
                             { timeout: 10000 }, seeded + ".png");
  cards = await page.$$eval("#strip .card", (all) => all.length);
  const planTitle = await page.$eval("#plan-title", (h) => h.textContent);
  if (cards !== 1 || planTitle !== "Plan of 2026-12-19") fail(`the day before: ${cards} cards, "${planTitle}"`);
  await page.click("#today");
  await page.waitForFunction(() => document.querySelectorAll("#strip .card").length === 2, { timeout: 10000 });

  // On a phone: the page, and the viewer pinched.
  const phone = await browser.newPage();
  await phone.setViewport({ width: 390, height: 844, isMobile: true, hasTouch: true, deviceScaleFactor: 1 });
  phone.on("pageerror", (e) => complaints.push(String(e)));
  await open(phone);
  await phone.waitForSelector("#strip .card:not(.missed) img", { timeout: 10000 });
  const wide = await phone.evaluate(() => document.documentElement.scrollWidth);
  if (wide > 390) fail(`the page is ${wide} wide on a phone`);
  await phone.evaluate(() => document.getElementById("day").scrollIntoView());
  await shot(phone, "gallery-phone.png");
  await phone.tap("#strip .card:not(.missed) button.open");
  await phone.waitForFunction(() => document.getElementById("viewer").dataset.shown, { timeout: 10000 });
  const before = await viewOf(phone);
  if (before.stage.width > 390 || before.stage.height < 300) fail("the viewer's stage on a phone: " + JSON.stringify(before.stage));
  const cdp = await phone.target().createCDPSession();
  const cx = before.stage.x + before.stage.width / 2, cy = before.stage.y + before.stage.height / 2;
  const fingers = (spread) => [{ x: cx - spread, y: cy, id: 1 }, { x: cx + spread, y: cy, id: 2 }];
  await cdp.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: fingers(40) });
  for (let spread = 50; spread <= 120; spread += 10)
    await cdp.send("Input.dispatchTouchEvent", { type: "touchMove", touchPoints: fingers(spread) });
  await cdp.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
  const pinched = await viewOf(phone);
  if (!near(pinched.scale / before.scale, 3, 0.15)) fail(`pinched from 80 to 240 px, zoomed ${pinched.scale / before.scale} times`);
  // A wide chart reads best turned on a phone.
  await phone.click("#turn-right");
  await phone.click("#fit-width");
  await shot(phone, "viewer-phone.png");

  if (loads !== 2) fail(`the page was loaded ${loads} times`);
  if (complaints.length) fail("the page complained: " + complaints.join("; "));
  console.log(`keeper test: Hamburg not heard, ${download} received; the viewer zoomed ` +
              `${(zoomed.scale / v.scale).toFixed(2)}x, panned, turned; pinched ${(pinched.scale / before.scale).toFixed(2)}x`);
} finally {
  await browser.close();
}
