// SPDX-License-Identifier: GPL-3.0-or-later
#include "station/gallery_page.h"

namespace waveloom {

// A chart to read: zoomed with the wheel or a pinch, panned by dragging,
// fitted to the width or the height or shown 1:1, turned by quarter turns
// (remembered for the chart in this browser), grey where the archive holds
// the grey picture, else the 1-bit one, its record beside it.
const PagePart viewer_part = {
    R"STYLE(
  #viewer { position: fixed; inset: 0; z-index: 10; background: #1b242b; color: #eef;
            display: grid; grid-template-columns: minmax(0, 1fr) 22em; grid-template-rows: auto minmax(0, 1fr); }
  #viewer[hidden] { display: none; }
  #viewer.bare { grid-template-columns: minmax(0, 1fr) 0; }
  #viewer.bare #record-panel { display: none; }
  #viewer-bar { grid-column: 1 / -1; display: flex; flex-wrap: wrap; align-items: center; gap: .3em;
                padding: .4em .6em; background: #20303c; }
  #viewer-bar button, #viewer-bar a { font: inherit; font-size: .9em; color: #fff; background: #34495a;
                border: 1px solid #4b6275; border-radius: 4px; padding: .3em .6em; text-decoration: none;
                min-width: 2.2em; text-align: center; cursor: pointer; }
  #viewer-bar button:hover, #viewer-bar a:hover { background: #41596c; }
  #viewer-bar button[aria-pressed="true"] { background: #e5eef5; color: #20303c; }
  #viewer-bar .grow { flex: 1; min-width: 0; overflow: hidden; text-overflow: ellipsis; white-space: nowrap;
                font-size: .9em; color: #cfd8df; }
  #viewer-bar .group { display: inline-flex; gap: .2em; }
  #stage { position: relative; overflow: hidden; touch-action: none; cursor: grab; background: #2c3841; }
  #stage.dragging { cursor: grabbing; }
  #stage img { position: absolute; left: 0; top: 0; transform-origin: 0 0; max-width: none;
               user-select: none; -webkit-user-drag: none; background: #fff; box-shadow: 0 0 12px #0008; }
  #record-panel { overflow: auto; background: #f7f7f4; color: #222; padding: .6em .8em; font-size: .8em; }
  #record-panel h3 { font-size: 1.05em; margin: .2em 0 .5em; }
  #record-panel pre { white-space: pre-wrap; word-break: break-all; margin: 0;
                      font: 11px/1.4 ui-monospace, monospace; }
  @media (max-width: 700px) {
    #viewer, #viewer.bare { grid-template-columns: minmax(0, 1fr); grid-template-rows: auto minmax(0, 1fr) auto; }
    #record-panel { max-height: 38vh; border-top: 2px solid #20303c; }
    #viewer-bar .grow { flex-basis: 100%; order: -1; }
  }
)STYLE",
    R"MARKUP(
  <div id="viewer" hidden role="dialog" aria-label="chart viewer" class="bare">
    <div id="viewer-bar">
      <span class="grow" id="viewer-title"></span>
      <span class="group">
        <button type="button" id="fit-width" title="fit the width">&harr;</button>
        <button type="button" id="fit-height" title="fit the height">&varr;</button>
        <button type="button" id="one-to-one" title="one dot a pixel">1:1</button>
        <button type="button" id="zoom-out" title="zoom out">&minus;</button>
        <button type="button" id="zoom-in" title="zoom in">+</button>
      </span>
      <span class="group">
        <button type="button" id="turn-left" title="turn a quarter left">&#x21ba;</button>
        <button type="button" id="turn-right" title="turn a quarter right">&#x21bb;</button>
      </span>
      <span class="group">
        <button type="button" id="show-grey" title="the grey picture">grey</button>
        <button type="button" id="show-bits" title="the 1-bit picture">1-bit</button>
      </span>
      <span class="group">
        <button type="button" id="show-record" title="the JSON record" aria-pressed="false">record</button>
        <a id="download" download title="download the picture shown">&#x2913;</a>
        <button type="button" id="close-viewer" title="close (Esc)">&times;</button>
      </span>
    </div>
    <div id="stage"><img id="picture" alt=""></div>
    <aside id="record-panel"><h3>Record <a id="record-link" target="_blank">json</a></h3><pre id="record"></pre></aside>
  </div>
)MARKUP",
    R"SCRIPT(
// The picture's place: its middle at the stage's middle moved by (x, y),
// scaled, and turned by a multiple of 90 degrees.
const view = { item: null, width: 0, height: 0, scale: 1, x: 0, y: 0, turn: 0, grey: false };
const viewer = document.getElementById("viewer");
const stage = document.getElementById("stage");
const picture = document.getElementById("picture");
const turnKey = (item) => "waveloom-fax:turn:" + (item.station_site ? item.station_site + "/" : "") + item.png;
function turnedSize() {
  return view.turn % 180 ? [view.height, view.width] : [view.width, view.height];
}
function place() {
  const cx = stage.clientWidth / 2 + view.x, cy = stage.clientHeight / 2 + view.y;
  picture.style.transform = `translate(${cx}px, ${cy}px) rotate(${view.turn}deg) ` +
                            `scale(${view.scale}) translate(${-view.width / 2}px, ${-view.height / 2}px)`;
  Object.assign(viewer.dataset, { scale: view.scale.toFixed(4), x: Math.round(view.x),
                                  y: Math.round(view.y), turn: view.turn });
}
// A scale, its top at the top of the stage where it is taller.
function fitTo(scale) {
  const [, h] = turnedSize();
  view.scale = scale; view.x = 0;
  view.y = Math.max(0, (h * scale - stage.clientHeight) / 2);
  place();
}
function fitWidth() { fitTo(stage.clientWidth / turnedSize()[0]); }
function fitHeight() { fitTo(stage.clientHeight / turnedSize()[1]); }
function zoomAt(by, px, py) {
  const scale = Math.min(32, Math.max(0.02, view.scale * by));
  by = scale / view.scale;
  const cx = stage.clientWidth / 2, cy = stage.clientHeight / 2;
  // The point under (px, py) stays there.
  view.x = px + (cx + view.x - px) * by - cx;
  view.y = py + (cy + view.y - py) * by - cy;
  view.scale = scale;
  place();
}
function zoomMiddle(by) { zoomAt(by, stage.clientWidth / 2, stage.clientHeight / 2); }
function turn(by) {
  view.turn = (view.turn + by + 360) % 360;
  // Turned about the middle of the stage.
  [view.x, view.y] = by > 0 ? [-view.y, view.x] : [view.y, -view.x];
  localStorage.setItem(turnKey(view.item), String(view.turn));
  place();
}
function showPicture() {
  const item = view.item;
  const name = view.grey && item.grey ? item.grey : item.png;
  document.getElementById("show-grey").setAttribute("aria-pressed", String(!!(view.grey && item.grey)));
  document.getElementById("show-bits").setAttribute("aria-pressed", String(!(view.grey && item.grey)));
  document.getElementById("show-grey").disabled = !item.grey;
  document.getElementById("show-grey").title = item.grey ? "the grey picture" : "no grey picture was kept of this chart";
  const download = document.getElementById("download");
  download.href = fileOf(item, name); download.setAttribute("download", name);
  const first = !picture.src;
  picture.onload = () => {
    const fresh = view.width !== picture.naturalWidth || view.height !== picture.naturalHeight || first;
    view.width = picture.naturalWidth; view.height = picture.naturalHeight;
    viewer.dataset.shown = name;
    if (fresh) fitWidth(); else place();
  };
  picture.src = fileOf(item, name);
}
function openViewer(item) {
  view.item = item;
  view.turn = Number(localStorage.getItem(turnKey(item))) % 360 || 0;
  view.grey = !!item.grey;
  view.width = view.height = 0;
  picture.removeAttribute("src");
  const station = stationOf(item), contents = contentsOf(item);
  text("viewer-title", when(item.start) + (station ? " · " + station : "") + (contents ? " · " + contents : ""));
  document.getElementById("record").textContent =
      item.record ? JSON.stringify(item.record, null, 2) : "No record";
  const link = document.getElementById("record-link");
  link.hidden = !item.json; if (item.json) link.href = fileOf(item, item.json);
  viewer.hidden = false;
  document.body.style.overflow = "hidden";
  const wide = window.matchMedia("(min-width: 701px)").matches;
  showRecord(wide && localStorage.getItem("waveloom-fax:record") !== "hidden");
  showPicture();
}
function closeViewer() {
  viewer.hidden = true;
  document.body.style.overflow = "";
}
function showRecord(shown) {
  viewer.classList.toggle("bare", !shown);
  document.getElementById("show-record").setAttribute("aria-pressed", String(shown));
  if (!viewer.hidden && view.width) place();
}
document.getElementById("fit-width").onclick = fitWidth;
document.getElementById("fit-height").onclick = fitHeight;
document.getElementById("one-to-one").onclick = () => fitTo(1);
document.getElementById("zoom-in").onclick = () => zoomMiddle(1.25);
document.getElementById("zoom-out").onclick = () => zoomMiddle(0.8);
document.getElementById("turn-left").onclick = () => turn(-90);
document.getElementById("turn-right").onclick = () => turn(90);
document.getElementById("show-grey").onclick = () => { view.grey = true; showPicture(); };
document.getElementById("show-bits").onclick = () => { view.grey = false; showPicture(); };
document.getElementById("show-record").onclick = () => {
  const shown = viewer.classList.contains("bare");
  if (window.matchMedia("(min-width: 701px)").matches)
    localStorage.setItem("waveloom-fax:record", shown ? "shown" : "hidden");
  showRecord(shown);
};
document.getElementById("close-viewer").onclick = closeViewer;
document.addEventListener("keydown", (e) => {
  if (viewer.hidden) return;
  const keys = { Escape: closeViewer, "+": () => zoomMiddle(1.25), "-": () => zoomMiddle(0.8),
                 "[": () => turn(-90), "]": () => turn(90), w: fitWidth, h: fitHeight, "1": () => fitTo(1) };
  if (keys[e.key]) { keys[e.key](); e.preventDefault(); }
});
window.addEventListener("resize", () => { if (!viewer.hidden && view.width) place(); });
stage.addEventListener("wheel", (e) => {
  e.preventDefault();
  const box = stage.getBoundingClientRect();
  const lines = e.deltaMode === 1 ? 33 : e.deltaMode === 2 ? box.height : 1;
  zoomAt(Math.exp(-e.deltaY * lines * 0.0015), e.clientX - box.left, e.clientY - box.top);
}, { passive: false });
// Dragging with one finger or the mouse pans; two fingers pinch and pan.
const pointers = new Map();
let gesture = null;
function gestureOf() {
  const [a, b] = [...pointers.values()];
  if (!b) return { x: a.x, y: a.y, span: 0 };
  return { x: (a.x + b.x) / 2, y: (a.y + b.y) / 2, span: Math.hypot(a.x - b.x, a.y - b.y) };
}
stage.addEventListener("pointerdown", (e) => {
  const box = stage.getBoundingClientRect();
  pointers.set(e.pointerId, { x: e.clientX - box.left, y: e.clientY - box.top });
  stage.setPointerCapture(e.pointerId);
  stage.classList.add("dragging");
  gesture = gestureOf();
});
stage.addEventListener("pointermove", (e) => {
  if (!pointers.has(e.pointerId)) return;
  const box = stage.getBoundingClientRect();
  pointers.set(e.pointerId, { x: e.clientX - box.left, y: e.clientY - box.top });
  const now = gestureOf();
  view.x += now.x - gesture.x; view.y += now.y - gesture.y;
  if (gesture.span > 0 && now.span > 0) zoomAt(now.span / gesture.span, now.x, now.y);
  else place();
  gesture = now;
});
function pointerGone(e) {
  pointers.delete(e.pointerId);
  if (pointers.size) gesture = gestureOf(); else stage.classList.remove("dragging");
}
stage.addEventListener("pointerup", pointerGone);
stage.addEventListener("pointercancel", pointerGone);
)SCRIPT"};

}  // namespace waveloom
