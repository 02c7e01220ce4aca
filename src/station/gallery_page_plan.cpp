// SPDX-License-Identifier: GPL-3.0-or-later
#include "station/gallery_page.h"

namespace waveloom {

// The plan of the day shown: each broadcast with the frequency chosen and
// what became of it, received (it opens in the viewer), not heard, on the
// air, or still to come.
const PagePart plan_part = {
    R"STYLE(
  #plan { grid-column: 2 / 3; }
  @media (max-width: 800px) { #plan { grid-column: 1 / -1; } }
  #plan-scroll { max-height: 34em; overflow-y: auto; }
  #plan-list { width: 100%; font-size: .88em; }
  #plan-list td { padding: .3em .3em; }
  #plan-list td.time { font-variant-numeric: tabular-nums; white-space: nowrap; color: #445; }
  #plan-list td.khz { font-variant-numeric: tabular-nums; white-space: nowrap; text-align: right; color: #556; }
  #plan-list .chart { color: #667; font-size: .92em; }
  #plan-list td.khz .badge { margin-top: .2em; }  /* under its frequency: a narrow panel keeps it in */
  #plan-list tr.past td { color: #888; }
  #plan-list tr.next td { background: #fff3c4; }
  .badge { display: inline-block; padding: 0 .45em; border-radius: 1em; font-size: .85em; white-space: nowrap;
           background: #e8ebee; color: #445; border: 0; font-family: inherit; line-height: 1.6; }
  .badge.received { background: #dcefdf; color: #1d6a2b; cursor: pointer; }
  .badge.missed { background: #f8e5c7; color: #8a5200; }
  .badge.onair { background: #2a8a3a; color: #fff; }
  .badge.next { background: #20303c; color: #fff; }
)STYLE",
    R"MARKUP(
  <section id="plan">
    <h2 id="plan-title">Plan of the day</h2>
    <div id="plan-summary" class="quiet"></div>
    <div id="plan-scroll"><table id="plan-list"></table></div>
  </section>
)MARKUP",
    R"SCRIPT(
let planOpenedAt = "";
function showPlan() {
  const table = document.getElementById("plan-list");
  const now = new Date(Date.now() + skewMs).toISOString();
  const plan = dayShown.plan;
  text("plan-title", "Plan of " + (dayShown.day === dayShown.stationDay ? "today" : dayShown.day));
  table.replaceChildren();
  const next = plan.find((entry) => entry.start > now && !entry.result);
  let toCome = 0, received = 0, missed = 0;
  for (const entry of plan) {
    const row = table.insertRow();
    row.dataset.start = entry.start;
    const ended = entry.end <= now;
    if (ended && entry.result !== "on the air") row.className = "past";
    if (entry === next) row.className = "next";
    row.insertCell().textContent = hhmm(entry.start);
    row.cells[0].className = "time";
    const what = row.insertCell();
    what.append(stationOf(entry) || entry.station);
    if (entry.chart) what.append(document.createElement("br"), Object.assign(
        document.createElement("span"), { className: "chart", textContent: entry.chart.contents }));
    const khz = row.insertCell();
    khz.className = "khz";
    khz.append(entry.chosen + " kHz", document.createElement("br"));
    if (entry.chart && entry.chart.published_khz.length > 1)
      khz.title = "published on " + entry.chart.published_khz.join(", ") + " kHz";
    const badge = document.createElement(entry.result === "received" ? "button" : "span");
    badge.className = "badge";
    if (entry.result === "received") {
      ++received;
      badge.type = "button";
      badge.className += " received";
      badge.textContent = "received";
      const chart = dayShown.charts.find((c) => entry.charts.includes(c.png));
      if (chart) { badge.title = "open " + chart.png; badge.onclick = () => openViewer(chart); }
    } else if (entry.result === "missed") {
      ++missed;
      badge.className += " missed";
      badge.textContent = "not heard";
      if (entry.band) badge.title = entry.band === "dead" ? "the band was dead" : "on the air, no chart";
    } else if (entry.result === "on the air" || (entry.start <= now && now < entry.end)) {
      badge.className += " onair";
      badge.textContent = "on the air";
    } else if (!ended) {
      ++toCome;
      if (entry === next) badge.className += " next";
      badge.textContent = entry === next ? "next" : "to come";
    } else {
      badge.textContent = "no word";
      badge.title = "the station did not follow this one";
    }
    khz.appendChild(badge);
  }
  // A long day opens at what is on the air or next, once for each day shown.
  const scroll = document.getElementById("plan-scroll");
  const current = [...table.rows].find((row) => !row.classList.contains("past"));
  if (current && planOpenedAt !== dayShown.day) {
    planOpenedAt = dayShown.day;
    scroll.scrollTop += current.getBoundingClientRect().top - scroll.getBoundingClientRect().top - 40;
  }
  text("plan-summary", plan.length === 0 ? "Nothing planned that day"
       : [toCome && toCome + " to come", received && received + " received",
          missed && missed + " not heard"].filter(Boolean).join(", "));
}
onDay.push(showPlan);
setInterval(() => { if (dayShown.plan.length) showPlan(); }, 30000);
)SCRIPT"};

}  // namespace waveloom
