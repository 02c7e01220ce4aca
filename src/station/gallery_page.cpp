// SPDX-License-Identifier: GPL-3.0-or-later
#include "station/gallery_page.h"

#include <initializer_list>

namespace waveloom {

namespace {

// Holds the station's web page and puts it together once, setting the texts of three parts into a
// shell at its markers. In the browser, follow() opens the stream at /events and ties each event
// name to its entry in handlers; when the stream opens or fails, showState fetches /api/state as
// well. showStatus keeps the last status and the difference between the two clocks, so that
// showPanel can count down each second between events. All between the raw string's delimiters is
// sent to the browser, comments included.
const char page_shell[] = R"PAGE(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>WaveLoom Fax station</title>
<style>
  body { font: 15px/1.4 system-ui, sans-serif; margin: 0; background: #f3f1ec; color: #222; }
  header { background: #20303c; color: #fff; padding: .6em 1em; display: flex;
           justify-content: space-between; flex-wrap: wrap; gap: 1em; }
  header h1 { font-size: 1.1em; margin: 0; }
  main { padding: 1em; display: grid; gap: 1em; grid-template-columns: minmax(0, 3fr) minmax(14em, 1fr); }
  @media (max-width: 800px) { main { grid-template-columns: 1fr; } }
  section { background: #fff; border-radius: 6px; padding: .8em 1em; box-shadow: 0 1px 3px #0002; }
  h2 { font-size: 1em; margin: 0 0 .5em; }
  #chart { background: #fff; border: 1px solid #ccc; min-height: 4em; }
  #chart canvas { display: block; width: 100%; image-rendering: pixelated; }
  #facts { display: flex; flex-wrap: wrap; gap: .3em 1.5em; margin: .5em 0 0; }
  #facts b { font-variant-numeric: tabular-nums; }
  table { border-collapse: collapse; width: 100%; font-size: .9em; }
  td { padding: .2em .3em; border-top: 1px solid #eee; vertical-align: top; }
  tr.next td { background: #fff3c4; font-weight: 600; }
  .quiet { color: #777; }
  #panel { border-left: .5em solid #9aa; }
  #panel.receiving { border-color: #2a8a3a; } #panel.receiving #state { color: #2a8a3a; }
  #panel.unheard { border-color: #c77d00; } #panel.unheard #state { color: #a65f00; }
  #panel.idle #state { color: #556; }
  /* The band: the spectrum line over its waterfall, 800 to 3000 Hz. */
  #band { margin: .6em 0 0; }
  #band canvas { display: block; width: 100%; background: #0b1626; }
  #spectrum { height: 7em; } #waterfall { height: 6em; image-rendering: pixelated; }
  #band-scale { display: flex; justify-content: space-between; font-size: .8em; color: #777; }
/*PARTS-STYLE*/
  .site { font-size: .8em; padding: 0 .3em; border-radius: 3px; background: #20303c; color: #fff; }
  #stations li.offline { color: #777; }
</style>
</head>
<body>
<header><h1>WaveLoom Fax station</h1><span id="live" class="quiet"></span><span id="now" class="quiet"></span></header>
<main>
  <section id="panel" class="idle" style="grid-column: 1 / -1">
    <b id="state">Asking the station</b> <span id="detail"></span>
    <div id="band" hidden>
      <canvas id="spectrum" width="442" height="140" aria-label="spectrum, 800 to 3000 Hz"></canvas>
      <canvas id="waterfall" width="221" height="80" aria-label="waterfall, the last 20 s"></canvas>
      <div id="band-scale"><span>800 Hz</span><span>1500 black</span><span>2300 white</span><span>3000 Hz</span></div>
    </div>
  </section>
  <section>
    <h2 id="title">Chart in progress</h2>
    <div id="chart"></div>
    <div id="facts">
      <span>Lines <b id="lines">0</b></span>
      <span>Elapsed <b id="elapsed">0:00</b></span>
      <span id="controller" class="quiet">No controller reading</span>
    </div>
  </section>
  <section id="stations-box" hidden>
    <h2>Stations</h2>
    <select id="channel" aria-label="waterfall of the channel" hidden></select>
    <ul id="stations"></ul>
  </section>
  <section>
    <h2>Schedule</h2>
    <div id="next" class="quiet">Asking the station</div>
    <table id="schedule"></table>
  </section>
<!--PARTS-MARKUP-->
</main>
<script>
"use strict";
const band = 64;  // lines a canvas
const chart = document.getElementById("chart");
let lineLength = 0, lineCount = 0, canvas = null, context = null, image = null, inBand = 0;

function text(id, value) { document.getElementById(id).textContent = value; }
function minutes(seconds) {
  const s = Math.max(0, Math.floor(seconds));
  return Math.floor(s / 60) + ":" + String(s % 60).padStart(2, "0");
}
function countdown(seconds) {
  const s = Math.max(0, Math.floor(seconds));
  return s < 3600 ? minutes(s) : Math.floor(s / 3600) + " h " + String(Math.floor(s / 60) % 60).padStart(2, "0") + " min";
}
function when(iso) { return iso.replace("T", " ").replace("Z", " UTC"); }

function newPicture(length) {
  lineLength = length; lineCount = 0; canvas = null; inBand = 0;
  chart.replaceChildren();
}
// A line is its 8 dot rows as the "lines" event sends them (gallery_server.h).
function addLine(base64) {
  if (!canvas || inBand === band) {
    canvas = document.createElement("canvas");
    canvas.width = lineLength; canvas.height = 8;
    context = canvas.getContext("2d");
    image = context.createImageData(lineLength, band * 8);
    image.data.fill(255);
    chart.appendChild(canvas);
    inBand = 0;
  }
  const rows = atob(base64);
  const rowBytes = (lineLength + 7) >> 3;
  for (let row = 0; row < 8; ++row) {
    for (let x = 0; x < lineLength; ++x) {
      if (!(rows.charCodeAt(row * rowBytes + (x >> 3)) & (128 >> (x & 7)))) continue;
      const at = ((inBand * 8 + row) * lineLength + x) * 4;
      image.data[at] = image.data[at + 1] = image.data[at + 2] = 0;
    }
  }
  ++inBand; ++lineCount;
}
function drawBand() {
  if (!canvas) return;
  const height = inBand * 8;
  if (canvas.height !== height) canvas.height = height;
  context.putImageData(image, 0, 0, 0, 0, lineLength, height);
}

// The band: each "spectrum" event a row of bytes, 0 the floor to 255 the
// top; the line is the average with its peak hold over it, the waterfall
// the rows now, newest on top, 20 s of them.
const bandColours = (() => {
  const stops = [[0, 11, 22, 38], [90, 20, 60, 140], [150, 0, 170, 200], [200, 240, 220, 40],
                 [255, 255, 255, 255]];
  const table = [];
  for (let v = 0; v < 256; ++v) {
    let i = 1;
    while (stops[i][0] < v) ++i;
    const [a, b] = [stops[i - 1], stops[i]], f = (v - a[0]) / (b[0] - a[0] || 1);
    table.push([1, 2, 3].map((k) => Math.round(a[k] + (b[k] - a[k]) * f)));
  }
  return table;
})();
let fall = null;
function bandBytes(base64) { return Uint8Array.from(atob(base64), (ch) => ch.charCodeAt(0)); }
function drawMarks(g, row, bins, width, height) {
  for (const [hz, colour] of [[row.black_hz, "#ff6060"], [row.white_hz, "#f0f0f0"]]) {
    const x = (hz - row.first_hz) / (row.hz_per_bin * (bins - 1)) * (width - 1);
    g.strokeStyle = colour; g.setLineDash([4, 3]); g.lineWidth = 1;
    g.beginPath(); g.moveTo(x + 0.5, 0); g.lineTo(x + 0.5, height); g.stroke();
  }
  g.setLineDash([]);
}
function showBand(row) {
  document.getElementById("band").hidden = false;
  const now = bandBytes(row.now), average = bandBytes(row.average), peak = bandBytes(row.peak);
  const bins = now.length;
  const waterfall = document.getElementById("waterfall");
  if (waterfall.width !== bins) waterfall.width = bins;
  const w = waterfall.getContext("2d");
  if (!fall || fall.width !== bins) fall = w.createImageData(bins, waterfall.height);
  fall.data.copyWithin(bins * 4, 0, fall.data.length - bins * 4);
  for (let x = 0; x < bins; ++x) {
    const [r, g, b] = bandColours[now[x]];
    fall.data.set([r, g, b, 255], x * 4);
  }
  w.putImageData(fall, 0, 0);
  drawMarks(w, row, bins, waterfall.width, waterfall.height);
  waterfall.dataset.rows = Number(waterfall.dataset.rows || 0) + 1;

  // The line drawn at the canvas's own size on the screen, sharp on a phone too.
  const spectrum = document.getElementById("spectrum");
  const scale = window.devicePixelRatio || 1;
  const [shownWidth, shownHeight] = [Math.round(spectrum.clientWidth * scale),
                                     Math.round(spectrum.clientHeight * scale)];
  if (shownWidth > 0 && (spectrum.width !== shownWidth || spectrum.height !== shownHeight))
    [spectrum.width, spectrum.height] = [shownWidth, shownHeight];
  const g = spectrum.getContext("2d"), width = spectrum.width, height = spectrum.height;
  g.fillStyle = "#0b1626"; g.fillRect(0, 0, width, height);
  const trace = (values, colour) => {
    g.strokeStyle = colour; g.lineWidth = 1.5; g.beginPath();
    values.forEach((v, x) => {
      const at = [x / (bins - 1) * (width - 1), height - 1 - v / 255 * (height - 2)];
      x ? g.lineTo(...at) : g.moveTo(...at);
    });
    g.stroke();
  };
  trace(peak, "#e0a030");
  trace(average, "#60d0ff");
  drawMarks(g, row, bins, width, height);
}

// What the stream brings; the status, schedule and archive come from the
// plain answer of /api/state too while the stream cannot be had.
const handlers = {};
// What the panels of their own files want to hear of: each status, and
// each plain answer of /api/state (the stream begun again, or turned down).
const onStatus = [], onState = [];
handlers.picture = (e) => newPicture(JSON.parse(e.data).line_length);
handlers.lines = (e) => {
  JSON.parse(e.data).rows.forEach((line, i, all) => {
    addLine(line);
    if (inBand === band || i === all.length - 1) drawBand();
  });
  chart.dataset.lines = lineCount;
};
// The live panel: the station's word for now (receiving, not heard, idle)
// with what it knows, the countdown to the next chart kept between statuses.
let lastStatus = null, skewMs = 0;
function decibels(value) { return value.toFixed(1) + " dB"; }
function broadcastName(b) { return b.chart ? b.station + " " + b.chart : b.station || b.label; }
function showPanel() {
  const s = lastStatus;
  if (!s) return;
  const now = Date.now() + skewMs;
  const panel = document.getElementById("panel");
  const c = s.controller, n = s.next;
  const onAir = n && Date.parse(n.start) <= now && now < Date.parse(n.end);
  const parts = [];
  let state = s.state || "idle";
  if (state === "receiving") {
    if (onAir) parts.push(broadcastName(n), n.frequency_khz + " kHz");
    if (c) {
      if (c.snr_db !== null) parts.push("SNR " + decibels(c.snr_db));
      if (c.level_db !== null) parts.push("level " + decibels(c.level_db));
      if (c.offset_hz !== null) parts.push("offset " + c.offset_hz.toFixed(1) + " Hz");
      if (c.lines_per_minute !== null) parts.push(c.lines_per_minute + " lines a minute");
      if (c.ioc !== null) parts.push("IOC " + c.ioc);
    }
    if (s.picture && s.picture.active) {
      // The serial side tells how fast the lines arrive, a PK-232's too.
      if (!c && s.picture.elapsed_s > 0)
        parts.push(Math.round(s.picture.lines * 60 / s.picture.elapsed_s) + " lines a minute arriving");
      parts.push(s.picture.lines + (s.picture.lines === 1 ? " line" : " lines") + " so far");
    }
  } else if (state === "not heard") {
    parts.push(broadcastName(n) + " is due on " + n.frequency_khz + " kHz and nothing usable is heard");
    if (c && c.level_db !== null) parts.push("noise level " + decibels(c.level_db));
  } else if (n && onAir && s.heard && Date.parse(s.heard) >= Date.parse(n.start)) {
    parts.push(broadcastName(n) + " on " + n.frequency_khz + " kHz is over, its slot runs until " +
               n.end.slice(11, 16) + " UTC");
  } else if (n && onAir) {
    parts.push(broadcastName(n) + " is due on " + n.frequency_khz + " kHz, listening for its start");
  } else if (n) {
    const due = (Date.parse(n.start) - now) / 1000;
    parts.push("next " + broadcastName(n) + " on " + n.frequency_khz + " kHz " +
               (due > 0 ? "in " + countdown(due) : "due now"));
  } else {
    parts.push("nothing scheduled");
  }
  panel.className = { receiving: "receiving", "not heard": "unheard", idle: "idle" }[state] || "idle";
  text("state", { receiving: "Receiving", "not heard": "Not heard", idle: "Idle" }[state] || state);
  text("detail", parts.join(", "));
}
setInterval(showPanel, 1000);
function showStatus(s) {
  lastStatus = s; skewMs = Date.parse(s.now) - Date.now();
  for (const hook of onStatus) hook(s);
  showPanel();
  text("now", when(s.now));
  if (s.picture) {
    text("lines", s.picture.lines);
    text("elapsed", minutes(s.picture.elapsed_s));
    text("title", (s.picture.active ? "Chart in progress, since " : "Last chart, from ") +
                  when(s.picture.start));
  }
  const c = s.controller;
  text("controller", c ? "Controller: " + c.state +
       (c.level_db !== null ? ", level " + c.level_db.toFixed(1) + " dB" : "") +
       (c.offset_hz !== null ? ", offset " + c.offset_hz.toFixed(1) + " Hz" : "")
       : "No controller reading");
  text("next", s.next ? (Date.parse(s.next.start) <= Date.parse(s.now) ? "On the air: " : "Next: ") +
       s.next.label + " at " + when(s.next.start) + ", " + s.next.frequency_khz + " kHz"
       : "Nothing scheduled");
  for (const row of document.querySelectorAll("#schedule tr"))
    row.classList.toggle("next", !!s.next && row.dataset.text === s.next.text);
}
function showSchedule(list) {
  const table = document.getElementById("schedule");
  table.replaceChildren();
  for (const entry of list) {
    const row = table.insertRow();
    row.dataset.text = entry.text;
    row.insertCell().textContent = entry.text;  // it has the label in it
  }
}
handlers.status = (e) => showStatus(JSON.parse(e.data));
handlers.spectrum = (e) => showBand(JSON.parse(e.data));
handlers.schedule = (e) => showSchedule(JSON.parse(e.data));
// The other stations publishing to the broker: online or not, and what each does.
function showStations(list) {
  document.getElementById("stations-box").hidden = list.length === 0;
  const stations = document.getElementById("stations");
  stations.replaceChildren();
  for (const entry of list) {
    const s = entry.status, item = document.createElement("li");
    item.className = s.online ? "online" : "offline";
    item.dataset.site = entry.station_site;
    const doing = !s.online ? "offline" : s.channel_khz !== undefined ? s.state + " on " + s.channel_khz + " kHz"
                : s.picture && s.picture.active ? "receiving, " + s.picture.lines + " lines"
                : s.next ? "idle, next " + s.next.label + " at " + when(s.next.start) : "idle";
    item.textContent = entry.station_site + ": " + doing + " (heard " + when(entry.heard) + ")";
    stations.appendChild(item);
  }
  // The channels of an IQ stream: the one whose waterfall the page follows.
  const channels = list.filter((entry) => entry.status.channel_khz !== undefined);
  const pick = document.getElementById("channel");
  pick.hidden = channels.length === 0;
  if (channels.length && document.activeElement !== pick)
    pick.replaceChildren(...channels.map((entry) =>
      new Option(entry.status.channel_khz + " kHz", entry.station_site, false, entry.status.picked)));
}
document.getElementById("channel").onchange = (e) =>
  fetch("/api/pick?channel=" + encodeURIComponent(e.target.value));
handlers.stations = (e) => showStations(JSON.parse(e.data));

async function showState() {
  try {
    const answer = await fetch("/api/state", { cache: "no-store" });
    if (!answer.ok) return;
    const state = await answer.json();
    if (state.status) showStatus(state.status);
    showSchedule(state.schedule);
    for (const hook of onState) hook(state);
    if (state.stations) showStations(state.stations);
  } catch (failure) {
    // The station is out of reach: what is shown stays.
  }
}

// The stream, and again after a wait that doubles up to half a minute when
// the station turns it down (busy, too many pages) or cannot be reached; a
// browser gives such a stream up for good by itself.
let retryMs = 1000;
function follow() {
  const events = new EventSource("/events");
  for (const [name, handler] of Object.entries(handlers)) events.addEventListener(name, handler);
  events.onopen = () => { retryMs = 1000; text("live", ""); showState(); };
  events.onerror = () => {
    showState();
    if (events.readyState !== EventSource.CLOSED) return;  // the browser tries again itself
    const wait = retryMs * (0.75 + Math.random() / 2);
    text("live", "Live view unavailable, trying again in " + Math.round(wait / 1000) + " s");
    setTimeout(follow, wait);
    retryMs = Math.min(retryMs * 2, 30000);
  };
}
//PARTS-SCRIPT
follow();
</script>
</body>
</html>
)PAGE";

// Replaces the first occurrence of the marker and takes the text literally. The marker has to be
// there: without it find returns npos, and replace throws std::out_of_range. So a marker changed
// in the shell must be changed in gallery_page too.
void put_in(std::string& page, const std::string& marker, const std::string& text) {
  page.replace(page.find(marker), marker.size(), text);
}

}  // namespace

// Returns the same finished page on every call. It holds no station data: the script fetches
// status, schedule and pictures after loading, which is why one copy can serve all requests for as
// long as the program runs.
const std::string& gallery_page() {
  // A local static is initialised at the first call, and the language makes other threads wait for
  // it, so no lock is needed. The lambda is called on the spot, which lets the page be const
  // although it is built in several steps. If building throws, the next call tries again.
  static const std::string page = [] {
    // One collecting string for each marker, as the parts' styles, markup and scripts belong in
    // three different places of the shell.
    std::string style, markup, script;
    // The order here is the order in the page, for all three kinds of text: it decides how the
    // parts' sections follow one another, which of two equal style rules wins, and which script
    // runs first. The parts are read only now, at the first call, so a later change to one would
    // not reach the page.
    for (const PagePart* part : {&day_strip_part, &plan_part, &viewer_part}) {
      // Nothing is put between the parts, here or in the two lines below. Each text must therefore
      // end so that the next can follow directly; a script ending in a line comment without a line
      // break would swallow the start of the next script.
      style += part->style;
      // This lands inside the main element after the schedule section, so each outermost element
      // becomes a cell of the page's grid. The script element comes after main, so a part's script
      // can look up its own elements as soon as it runs.
      markup += part->markup;
      // The parts' scripts share one script element with the shell. They can use its functions,
      // such as text, minutes and when, but a top-level const, let or function name may not clash
      // with a const or let of the shell or another part: that is a syntax error, and then none of
      // the script runs.
      script += part->script;
    }
    // A copy to work on, since the shell itself is const. Its script relies on the server's
    // packing of dots: a line is 8 rows, each padded to whole bytes, the leftmost dot in the
    // highest bit and a set bit black. With 10 dots a row takes (10 + 7) >> 3 = 2 bytes, and dot 9
    // is byte 1 with mask 128 >> 1 = 64.
    std::string text = page_shell;
    // The marker stands after most of the shell's rules, so a part's rule of equal weight
    // overrides those, but not the few for .site and offline stations that follow it. Each search
    // starts at the top of the page and also runs through text already put in, so a part's style
    // must not contain either of the two markers still to come.
    put_in(text, "/*PARTS-STYLE*/", style);
    // Each marker is a comment in the language around it, CSS, HTML or JavaScript, so the shell
    // stays well formed wherever a part adds nothing.
    put_in(text, "<!--PARTS-MARKUP-->", markup);
    // The place matters at both ends. It comes after handlers, onStatus and onState are declared,
    // so the parts can add to them; a const cannot be used before its declaration has run. It
    // comes before follow(), which ties only the handlers present at that moment to the stream.
    // The marker's own slashes are replaced with it, so the first line put in is not commented
    // out, and the line break after it keeps follow() on a line of its own.
    put_in(text, "//PARTS-SCRIPT", script);
    return text;
  }();
  // The reference stays good until the program's statics are destroyed, so callers need not copy
  // the page to keep it.
  return page;
}

}  // namespace waveloom
