// SPDX-License-Identifier: GPL-3.0-or-later
#include "station/gallery_server.h"

namespace waveloom {

const char gallery_page[] = R"PAGE(<!DOCTYPE html>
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
  #archive { display: grid; grid-template-columns: repeat(auto-fill, minmax(10em, 1fr)); gap: .8em; }
  #archive figure { margin: 0; }
  #archive img { width: 100%; height: 8em; object-fit: cover; object-position: top;
                 border: 1px solid #ccc; background: #fff; image-rendering: auto; }
  #archive figcaption { font-size: .85em; }
  #days { display: flex; flex-wrap: wrap; gap: .4em; margin: 0 0 .6em; }
  table { border-collapse: collapse; width: 100%; font-size: .9em; }
  td { padding: .2em .3em; border-top: 1px solid #eee; vertical-align: top; }
  tr.next td { background: #fff3c4; font-weight: 600; }
  .quiet { color: #777; }
  #panel { border-left: .5em solid #9aa; }
  #panel.receiving { border-color: #2a8a3a; } #panel.receiving #state { color: #2a8a3a; }
  #panel.unheard { border-color: #c77d00; } #panel.unheard #state { color: #a65f00; }
  #panel.idle #state { color: #556; }
  .site { font-size: .8em; padding: 0 .3em; border-radius: 3px; background: #20303c; color: #fff; }
  #stations li.offline { color: #777; }
</style>
</head>
<body>
<header><h1>WaveLoom Fax station</h1><span id="live" class="quiet"></span><span id="now" class="quiet"></span></header>
<main>
  <section id="panel" class="idle" style="grid-column: 1 / -1">
    <b id="state">Asking the station</b> <span id="detail"></span>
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
    <ul id="stations"></ul>
  </section>
  <section>
    <h2>Schedule</h2>
    <div id="next" class="quiet">Asking the station</div>
    <table id="schedule"></table>
  </section>
  <section style="grid-column: 1 / -1">
    <h2>Archive</h2>
    <form id="days" onsubmit="return false">
      <button type="button" id="newest">Newest</button>
      <button type="button" id="earlier" title="the day before">&larr;</button>
      <input type="date" id="day" aria-label="UTC day">
      <button type="button" id="later" title="the day after">&rarr;</button>
      <input type="text" id="station" placeholder="station" size="12" aria-label="station">
    </form>
    <div id="archive" class="quiet">Asking the station</div>
  </section>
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

// What the stream brings; the status, schedule and archive come from the
// plain answer of /api/state too while the stream cannot be had.
const handlers = {};
handlers.picture = (e) => newPicture(JSON.parse(e.data).line_length);
handlers.lines = (e) => {
  JSON.parse(e.data).rows.forEach((line, i, all) => {
    addLine(line);
    if (inBand === band || i === all.length - 1) drawBand();
  });
  chart.dataset.lines = lineCount;
};
// The state in words: receiving, a broadcast due and nothing heard, or idle
// until the next one, counted down between the station's statuses.
let lastStatus = null, skewMs = 0;
function showPanel() {
  const s = lastStatus;
  if (!s) return;
  const now = Date.now() + skewMs;
  const panel = document.getElementById("panel");
  const c = s.controller;
  const level = c && c.level_db !== null ? ", level " + c.level_db.toFixed(1) + " dB" : "";
  const offset = c && c.offset_hz !== null ? ", offset " + c.offset_hz.toFixed(1) + " Hz" : "";
  const onAir = s.next && Date.parse(s.next.start) <= now && now < Date.parse(s.next.end);
  let state, detail;
  if (s.picture && s.picture.active) {
    state = "receiving";
    detail = (onAir ? s.next.label + " on " + s.next.frequency_khz + " kHz, " : "") +
             s.picture.lines + " lines" + level + offset;
  } else if (onAir) {
    state = "unheard";
    detail = s.next.label + " is due on " + s.next.frequency_khz + " kHz and nothing is heard" + level;
  } else {
    state = "idle";
    detail = s.next ? "next " + s.next.label + " on " + s.next.frequency_khz + " kHz in " +
                      countdown((Date.parse(s.next.start) - now) / 1000)
                    : "nothing scheduled";
  }
  panel.className = state;
  text("state", { receiving: "Receiving", unheard: "Not heard", idle: "Idle" }[state]);
  text("detail", detail);
}
setInterval(showPanel, 1000);
function showStatus(s) {
  lastStatus = s; skewMs = Date.parse(s.now) - Date.now();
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
// The archive shown: the newest charts, or one UTC day's (from /api/charts),
// of every station or one.
let shownDay = "";
let newestList = [];
function caption(item) {
  const m = item.png.match(/^(\d{4})(\d\d)(\d\d)T(\d\d)(\d\d)(\d\d)Z-?(.*)\.png$/);
  return m ? m[1] + "-" + m[2] + "-" + m[3] + " " + m[4] + ":" + m[5] + ":" + m[6] +
             " UTC " + m[7] : item.png;
}
// A chart of another station is served from what its broker brought.
function fileOf(item, name) {
  return (item.remote ? "/remote/" + encodeURIComponent(item.station_site) + "/" : "/archive/") + name;
}
function chartKey(item) { return (item.station_site || "") + "/" + item.png; }
function showArchive(list) {
  const archive = document.getElementById("archive");
  archive.replaceChildren();
  archive.classList.toggle("quiet", list.length === 0);
  if (list.length === 0) archive.textContent = shownDay ? "Nothing archived that day" : "Nothing archived yet";
  for (const item of list) {
    const figure = document.createElement("figure");
    const link = document.createElement("a");
    link.href = fileOf(item, item.png);
    const img = document.createElement("img");
    img.src = fileOf(item, item.thumb || item.png); img.loading = "lazy"; img.alt = item.png;
    link.appendChild(img);
    const caption_ = document.createElement("figcaption");
    caption_.textContent = caption(item);
    if (item.station_site) {
      const site = document.createElement("span");
      site.className = "site"; site.textContent = item.station_site;
      caption_.prepend(site, " ");
    }
    for (const [name, label] of [[item.grey, "grey"], [item.json, "record"]]) {
      if (!name) continue;
      const extra = document.createElement("a");
      extra.href = "/archive/" + name; extra.textContent = label;
      caption_.append(" ", extra);
    }
    figure.append(link, caption_);
    archive.appendChild(figure);
  }
}
function showNewest(list) {
  newestList = list;
  if (!shownDay) showArchive(list);
}
async function showDay(day) {
  shownDay = day;
  document.getElementById("day").value = day;
  if (!day) return showArchive(newestList);
  const station = document.getElementById("station").value.trim();
  try {
    const answer = await fetch("/api/charts?day=" + day +
                               (station ? "&station=" + encodeURIComponent(station) : ""),
                               { cache: "no-store" });
    if (answer.ok && shownDay === day) showArchive(await answer.json());
  } catch (failure) {
    // Out of reach: what is shown stays.
  }
}
function dayMoved(by) {
  const from = shownDay || new Date().toISOString().slice(0, 10);
  const day = new Date(Date.parse(from + "T00:00:00Z") + by * 86400000);
  showDay(day.toISOString().slice(0, 10));
}
document.getElementById("newest").onclick = () => showDay("");
document.getElementById("earlier").onclick = () => dayMoved(-1);
document.getElementById("later").onclick = () => dayMoved(1);
document.getElementById("day").onchange = (e) => showDay(e.target.value);
document.getElementById("station").onchange = () => showDay(shownDay);
// The charts published since: newest first, at the head of the newest ones.
function chartsArrived(list) {
  const names = new Set(list.map(chartKey));
  newestList = list.slice().reverse()
                   .concat(newestList.filter((item) => !names.has(chartKey(item))))
                   .sort((a, b) => (a.start < b.start) - (a.start > b.start)).slice(0, 200);
  if (!shownDay) showArchive(newestList);
  else if (list.some((item) => item.start.startsWith(shownDay))) showDay(shownDay);
}
handlers.status = (e) => showStatus(JSON.parse(e.data));
handlers.schedule = (e) => showSchedule(JSON.parse(e.data));
handlers.archive = (e) => chartsArrived(JSON.parse(e.data));
// The other stations publishing to the broker: online or not, and what each does.
function showStations(list) {
  document.getElementById("stations-box").hidden = list.length === 0;
  const stations = document.getElementById("stations");
  stations.replaceChildren();
  for (const entry of list) {
    const s = entry.status, item = document.createElement("li");
    item.className = s.online ? "online" : "offline";
    item.dataset.site = entry.station_site;
    const doing = !s.online ? "offline" : s.picture && s.picture.active ? "receiving, " + s.picture.lines + " lines"
                : s.next ? "idle, next " + s.next.label + " at " + when(s.next.start) : "idle";
    item.textContent = entry.station_site + ": " + doing + " (heard " + when(entry.heard) + ")";
    stations.appendChild(item);
  }
}
handlers.stations = (e) => showStations(JSON.parse(e.data));

async function showState() {
  try {
    const answer = await fetch("/api/state", { cache: "no-store" });
    if (!answer.ok) return;
    const state = await answer.json();
    if (state.status) showStatus(state.status);
    showSchedule(state.schedule);
    showNewest(state.archive);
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
follow();
</script>
</body>
</html>
)PAGE";

}  // namespace waveloom
