// SPDX-License-Identifier: GPL-3.0-or-later
#include "station/gallery_page.h"

namespace waveloom {

// A day at a glance: one UTC day's charts as thumbnails, newest first, each
// with its time, station, chart, frequency and quality, and a chart of the
// plan that was missed in its place. It holds the day's charts and plan
// for the plan panel too.
const PagePart day_strip_part = {
    R"STYLE(
  #day { grid-column: 1 / 2; }
  @media (max-width: 800px) { #day { grid-column: 1 / -1; } }
  #days { display: flex; flex-wrap: wrap; align-items: center; gap: .4em; margin: 0 0 .7em; }
  #days button, #days select, #days input { font: inherit; padding: .25em .55em; border: 1px solid #bbb;
                 border-radius: 4px; background: #fff; }
  #days button:hover { background: #eef3f6; }
  #days .spacer { flex: 1; }
  #day-count { color: #667; font-size: .9em; }
  #strip { display: grid; grid-template-columns: repeat(auto-fill, minmax(10.5em, 1fr)); gap: .8em; }
  #strip.quiet { display: block; }
  .card { margin: 0; border: 1px solid #ddd; border-radius: 5px; overflow: hidden; background: #fafafa;
          display: flex; flex-direction: column; }
  .card button.open { display: block; padding: 0; border: 0; background: #fff; cursor: zoom-in; }
  .card img { display: block; width: 100%; height: 8.5em; object-fit: cover; object-position: top; }
  .card img.wide { object-fit: contain; object-position: center; }
  .card .unheard-face { height: 8.5em; display: flex; align-items: center; justify-content: center;
          flex-direction: column; background: repeating-linear-gradient(135deg, #f6efe2 0 8px, #efe5d2 8px 16px);
          color: #8a5200; font-weight: 600; text-align: center; padding: 0 .4em; }
  .card .unheard-face small { font-weight: 400; color: #8a6a3a; }
  .card figcaption { padding: .35em .5em .45em; font-size: .82em; line-height: 1.35; }
  .card .when { font-weight: 600; font-variant-numeric: tabular-nums; }
  .card .what { color: #333; overflow: hidden; text-overflow: ellipsis; white-space: nowrap; }
  .card .facts { color: #667; font-variant-numeric: tabular-nums; white-space: nowrap; overflow: hidden;
                 text-overflow: ellipsis; }
  .card.missed { border-color: #e0c48f; }
  .meter { display: inline-block; width: 2.2em; height: .5em; background: #e4e4e4; border-radius: 3px;
           vertical-align: middle; overflow: hidden; margin-right: .25em; }
  .meter i { display: block; height: 100%; background: #2a8a3a; }
  .meter i.fair { background: #c9a000; } .meter i.poor { background: #c0392b; }
)STYLE",
    R"MARKUP(
  <section id="day">
    <h2>A day at a glance</h2>
    <form id="days" onsubmit="return false">
      <button type="button" id="earlier" title="the day before" aria-label="the day before">&larr;</button>
      <input type="date" id="day-shown" aria-label="UTC day">
      <button type="button" id="later" title="the day after" aria-label="the day after">&rarr;</button>
      <button type="button" id="today">Today</button>
      <select id="station" aria-label="station"><option value="">All stations</option></select>
      <span class="spacer"></span><span id="day-count"></span>
    </form>
    <div id="strip" class="quiet">Asking the station</div>
  </section>
)MARKUP",
    R"SCRIPT(
// The day shown: its charts (/api/charts) and its plan (/api/plan), for the
// strip and the plan panel alike.
const dayShown = { day: "", charts: [], plan: [], stationDay: "" };
const onDay = [];  // told when the day's charts or plan change
function hhmm(iso) { return iso.slice(11, 16); }
// A chart of another station is served from what its broker brought.
function fileOf(item, name) {
  return (item.remote ? "/remote/" + encodeURIComponent(item.station_site) + "/" : "/archive/") + name;
}
function stationOf(item) {
  if (item.chart) return item.chart.station;  // a chart of the plan
  const r = item.record || {};
  return r.station || (r.schedule && r.schedule.label) || item.station || "";
}
function contentsOf(item) {
  if (item.chart) return item.chart.contents;
  const r = item.record || {};
  return r.contents || (r.schedule ? r.schedule.text : "") || "";
}
function khzOf(item) {
  const r = item.record || {};
  const khz = r.dial_khz ?? (r.schedule ? r.schedule.frequency_khz : null);
  return khz ?? null;
}
function qualityMeter(quality) {
  const meter = document.createElement("span");
  meter.className = "meter";
  const bar = document.createElement("i");
  bar.style.width = Math.round(quality * 100) + "%";
  bar.className = quality >= 0.7 ? "" : quality >= 0.4 ? "fair" : "poor";
  meter.appendChild(bar);
  return meter;
}
function line(className, text) {
  const div = document.createElement("div");
  div.className = className;
  div.textContent = text;
  return div;
}
// A card: its face (the thumbnail, or what stands for a chart not heard),
// then its time and station, its chart, and the facts line.
function card(className, face, item, facts) {
  const figure = document.createElement("figure");
  figure.className = className;
  const station = stationOf(item), contents = contentsOf(item) || item.png || item.contents;
  const caption = document.createElement("figcaption");
  caption.append(line("when", hhmm(item.start) + " UTC" + (station ? " · " + station : "")),
                 line("what", contents), facts);
  caption.children[1].title = contents;
  figure.append(face, caption);
  return figure;
}
function chartCard(item) {
  const open = document.createElement("button");
  open.type = "button"; open.className = "open"; open.title = "open " + item.png;
  const img = document.createElement("img");
  img.src = fileOf(item, item.thumb || item.png); img.loading = "lazy"; img.alt = item.png;
  // A chart cut short is shown whole, not blown up.
  img.onload = () => img.classList.toggle("wide", img.naturalWidth * img.clientHeight >
                                                  img.naturalHeight * img.clientWidth);
  open.appendChild(img);
  open.onclick = () => openViewer(item);
  const facts = line("facts", "");
  const r = item.record || {}, khz = khzOf(item);
  if (typeof r.quality === "number") {
    facts.append(qualityMeter(r.quality), Math.round(r.quality * 100) + "%");
    facts.title = "quality " + r.quality + (r.snr_db != null ? ", SNR " + r.snr_db + " dB" : "");
  }
  if (khz != null) facts.append((facts.childNodes.length ? " · " : "") + khz + " kHz");
  if (r.complete === false) facts.append(" · partial");
  const figure = card("card", open, item, facts);
  if (item.station_site) {
    const site = document.createElement("span");
    site.className = "site"; site.textContent = item.station_site;
    figure.querySelector(".when").prepend(site, " ");
  }
  figure.dataset.png = item.png;
  return figure;
}
function missedCard(entry) {
  const face = document.createElement("div");
  face.className = "unheard-face";
  face.append("Not heard");
  if (entry.band) {
    const why = document.createElement("small");
    why.textContent = entry.band === "dead" ? "the band was dead" : "on the air, no chart";
    face.append(why);
  }
  const figure = card("card missed", face, entry, line("facts", entry.chosen + " kHz"));
  figure.dataset.start = entry.start;
  return figure;
}
function showStrip() {
  const strip = document.getElementById("strip");
  const chosen = document.getElementById("station");
  const wanted = chosen.value;
  // The stations of the day, for the filter.
  const names = new Set([...dayShown.charts, ...dayShown.plan].map(stationOf).filter(Boolean));
  if (wanted) names.add(wanted);
  const options = [""].concat([...names].sort());
  if (options.join("\n") !== [...chosen.options].map((o) => o.value).join("\n")) {
    chosen.replaceChildren(...options.map((name) => new Option(name || "All stations", name)));
    chosen.value = wanted;
  }
  const items = dayShown.charts.map((chart) => ({ start: chart.start, card: () => chartCard(chart),
                                                  station: stationOf(chart) }))
    .concat(dayShown.plan.filter((entry) => entry.result === "missed")
                         .map((entry) => ({ start: entry.start, card: () => missedCard(entry),
                                            station: stationOf(entry) })))
    .filter((item) => !wanted || item.station === wanted)
    .sort((a, b) => (a.start < b.start) - (a.start > b.start));
  strip.replaceChildren(...items.map((item) => item.card()));
  strip.classList.toggle("quiet", items.length === 0);
  if (items.length === 0) strip.textContent = "Nothing archived that day" + (wanted ? " from " + wanted : "");
  const charts = items.length - strip.querySelectorAll(".missed").length;
  const missed = strip.querySelectorAll(".missed").length;
  text("day-count", charts + (charts === 1 ? " chart" : " charts") + (missed ? ", " + missed + " not heard" : ""));
}
async function fetchJson(path) {
  const answer = await fetch(path, { cache: "no-store" });
  if (!answer.ok) throw new Error(path + ": " + answer.status);
  return answer.json();
}
let dayAsked = 0;
async function showDay(day) {
  if (!day) return;
  const asked = ++dayAsked;
  if (day !== dayShown.day) { dayShown.day = day; dayShown.charts = []; dayShown.plan = []; }
  document.getElementById("day-shown").value = day;
  try {
    const [charts, plan] = await Promise.all([fetchJson("/api/charts?day=" + day),
                                              fetchJson("/api/plan?day=" + day)]);
    if (asked !== dayAsked) return;
    dayShown.charts = charts; dayShown.plan = plan;
  } catch (failure) {
    // Out of reach: what is shown stays.
  }
  showStrip();
  for (const hook of onDay) hook();
}
function dayMoved(by) {
  const from = dayShown.day || dayShown.stationDay;
  if (!from) return;
  showDay(new Date(Date.parse(from + "T00:00:00Z") + by * 86400000).toISOString().slice(0, 10));
}
document.getElementById("earlier").onclick = () => dayMoved(-1);
document.getElementById("later").onclick = () => dayMoved(1);
document.getElementById("today").onclick = () => showDay(dayShown.stationDay);
document.getElementById("day-shown").onchange = (e) => showDay(e.target.value);
document.getElementById("station").onchange = showStrip;
// The station's own day is shown first; at its midnight the page moves on
// with it unless another day was chosen.
onStatus.push((s) => {
  const day = s.now.slice(0, 10);
  const following = !dayShown.day || dayShown.day === dayShown.stationDay;
  dayShown.stationDay = day;
  if (following && dayShown.day !== day) showDay(day);
});
onState.push(() => showDay(dayShown.day));
handlers.archive = (e) => {
  if (JSON.parse(e.data).some((item) => item.start.startsWith(dayShown.day))) showDay(dayShown.day);
};
handlers.plan = (e) => {
  const news = JSON.parse(e.data);
  if (news.day !== dayShown.day) return;
  dayShown.plan = news.plan;
  showStrip();
  for (const hook of onDay) hook();
};
)SCRIPT"};

}  // namespace waveloom
