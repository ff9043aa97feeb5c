// The live view of the panel: draws what the host holds from each state the
// server pushes, adds the trace lines as they come, and sends the events an
// operator makes (a pick, a press, a press with a command, a revertive, a
// route, a parent query, a tick) as POST requests with the token this page was given
// and the key it keeps.
// The controls work only while the host runs the panel and the page hears
// from it; when the host stops, or the panel is gone, the page says why.
// Every text from the panel is put on the page as text, never as markup.
//
// Each state redraws only what changed and keeps every element it can (a
// control, a list's entry), so that a click, the scroll of a list and the
// focus of a field outlast the states that come while the engineer works.
"use strict";

const token = document.querySelector('meta[name="panel-token"]').content;
// The page keeps the latest lines of the trace, as many as serve keeps for
// a page that opens later.
const traceLimit = 5000;
// The number of the next line of the trace: the lines printed so far.
let nextLine = 0;
// The last state the host sent, and whether the page hears from it now.
let lastState = null;
let connected = false;

// The key of the address (?key=KEY) opens the panel. The page keeps it in
// its session storage, which belongs to this server's origin alone (its port
// with it), so that a reload finds it and no other server of the machine is
// ever sent it; it leaves the address bar. Every request for the panel
// carries it, and the stream's address, which takes no header.
const key = (() => {
  const given = new URLSearchParams(location.search).get("key");
  if (given !== null) {
    sessionStorage.setItem("panel-host-key", given);
    history.replaceState(null, "", location.pathname);
  }
  return sessionStorage.getItem("panel-host-key") || "";
})();
const keyHeaders = key ? {"X-Panel-Key": key} : {};
// Why the server refuses this page, when it does (no key, or another).
let refusal = null;

const byId = (id) => document.getElementById(id);

function element(tag, className, text) {
  const made = document.createElement(tag);
  if (className) {
    made.className = className;
  }
  if (text !== undefined) {
    made.textContent = text;
  }
  return made;
}

const count = (number) => Math.floor(number).toLocaleString("en-US");

// A text longer than this is too long for any card: the page shortens it to
// a few lines, and a tooltip holds its first 200 characters.
const tipLimit = 200;
const tip = (text) => (text.length > tipLimit ? `${text.slice(0, tipLimit)}\u2026` : text);

// Puts `text` in `target` as a name: with a chance to wrap after each '_',
// '/' and '.', where a name has no space to wrap at. Its text stays as it is.
function setName(target, text) {
  target.classList.toggle("long", text.length > tipLimit);
  const parts = text.split(/(?<=[_/.])(?=.)/s);
  if (parts.length === 1) {
    target.textContent = text;
    return;
  }
  const nodes = [];
  for (const part of parts) {
    if (nodes.length > 0) {
      nodes.push(document.createElement("wbr"));
    }
    nodes.push(document.createTextNode(part));
  }
  target.replaceChildren(...nodes);
}

// An element that shows `text` as a name (see setName).
function named(tag, className, text) {
  const made = element(tag, className ? `${className} name` : "name");
  setName(made, text);
  return made;
}

// Keeps one child of `box` for each of `items`, in their order: the child
// of an item's key is kept where there is one (made where there is not) and
// given to `update`; children of keys no longer there go.
function keepChildren(box, items, keyOf, make, update) {
  const old = new Map();
  for (const child of box.children) {
    old.set(child.dataset.key, child);
  }
  let at = 0;
  for (const item of items) {
    const key = keyOf(item);
    let child = old.get(key);
    if (child) {
      old.delete(key);
    } else {
      child = make(item);
      child.dataset.key = key;
    }
    update(child, item);
    if (box.children[at] !== child) {
      box.insertBefore(child, box.children[at] || null);
    }
    at += 1;
  }
  for (const child of old.values()) {
    child.remove();
  }
}

// Runs `draw` on `target` only when `look` differs from the one it was
// last drawn with.
function drawIfChanged(target, look, draw) {
  const signature = JSON.stringify(look);
  if (target.dataset.drawn !== signature) {
    target.dataset.drawn = signature;
    draw();
  }
}

// --- sending -------------------------------------------------------------

// Panel texts are bytes; the page holds each byte as the character of the
// same number, and sends each character back as that byte.
function formBody(fields) {
  const pairs = [];
  for (const [name, value] of Object.entries(fields)) {
    let encoded = "";
    for (const character of String(value)) {
      const code = character.codePointAt(0);
      if (code > 0xff) {
        throw new Error(`"${character}" is not a byte: the host passes only characters up to U+00FF`);
      }
      encoded += /[A-Za-z0-9_.~-]/.test(character)
        ? character : "%" + code.toString(16).padStart(2, "0");
    }
    pairs.push(`${name}=${encoded}`);
  }
  return pairs.join("&");
}

function showRequestError(text) {
  byId("request-error").textContent = text;
}

// Sends the event; true when the host took it.
async function send(kind, fields) {
  try {
    const response = await fetch(`/api/${kind}`, {
      method: "POST",
      headers: {"Content-Type": "application/x-www-form-urlencoded", "X-Panel-Token": token,
                ...keyHeaders},
      body: formBody(fields),
    });
    if (response.ok) {
      showRequestError("");
      return true;
    }
    const answer = await response.json().catch(() => ({error: response.statusText}));
    showRequestError(`${kind}: ${answer.error}`);
  } catch (error) {
    showRequestError(`${kind}: ${error.message}`);
  }
  return false;
}

// A press or a pick from a button of the page, which flashes once the
// host has taken it.
async function sendFrom(button, kind, fields) {
  if (await send(kind, fields)) {
    button.classList.remove("sent");
    void button.offsetWidth;  // starts the flash again
    button.classList.add("sent");
  }
}

// --- the panels ------------------------------------------------------------

const controlKey = (panel, id) => JSON.stringify([panel, id]);

// The properties a control shows by what they are; the others go as
// key=value.
const drawnApart = new Set(["text", "statesheet"]);

function propertyChips(properties, skip) {
  const chips = element("span", "properties");
  for (const [name, value] of properties) {
    if (skip.has(name)) {
      continue;
    }
    const chip = element("span", "property name");
    chip.title = tip(`${name}=${value}`);
    chip.append(named("span", "key", name), element("span", "equals", "="),
                named("span", value === "" ? "value empty" : "value", value === "" ? "\"\"" : value));
    chips.append(chip);
  }
  return chips;
}

// What a control's tooltip says: its whole id, each property whole, and
// `use`, how the page works it.
function controlTitle(panel, control, use) {
  const lines = [`${tip(control.id)} (panel ${panel})`];
  for (const [name, value] of control.properties) {
    lines.push(tip(`${name}=${value}`));
  }
  if (!control.declared) {
    lines.push("not in the facility: the panel set it");
  }
  lines.push(use);
  return lines.join("\n");
}

function tallyOf(statesheet) {
  const row = element("span", "tally-row");
  const tally = element("span", "tally");
  if (statesheet.colour === null) {
    tally.classList.add("unknown");
  } else {
    tally.style.backgroundColor = statesheet.colour;
  }
  row.append(tally, named("span", "sheet", statesheet.name));
  return row;
}

function makeControl(panel, control) {
  const button = element("button", "control");
  button.type = "button";
  button.dataset.panel = panel;
  button.dataset.control = control.id;
  button.addEventListener("click", () => {
    choosePressed(panel, button.dataset.control);
    sendFrom(button, "press", {panel, id: button.dataset.control});
  });
  return button;
}

function updateControl(button, panel, control) {
  drawIfChanged(button, control, () => {
    const plain = control.text === null && control.statesheet === null &&
                  control.properties.length === 0;
    button.classList.toggle("plain", plain);
    button.classList.toggle("undeclared", !control.declared);
    button.title = controlTitle(panel, control,
                                "Click to press it; the Button form sends a press with a command.");
    const parts = [];
    if (plain) {
      // A button of nothing but its id wears the id on its face.
      parts.push(named("span", "face", control.id));
    } else {
      parts.push(named("span", "control-id", control.id));
      if (control.text !== null) {
        parts.push(control.text === "" ? element("span", "label empty", "no text")
                                       : named("span", "label", control.text));
      }
      if (control.statesheet !== null) {
        parts.push(tallyOf(control.statesheet));
      }
      const chips = propertyChips(control.properties, drawnApart);
      if (chips.childElementCount > 0) {
        parts.push(chips);
      }
    }
    button.replaceChildren(...parts);
  });
}

function entryName(list, entry) {
  const found = list.entries.find((known) => String(known.entry) === String(entry));
  return found ? found.name : null;
}

function makeList(panel, control) {
  const box = element("div", "list");
  box.dataset.panel = panel;
  box.dataset.control = control.id;
  const head = element("div", "list-head");
  head.append(named("span", "control-id", control.id), element("span", "picked name"));
  const entries = element("div", "entries");
  entries.setAttribute("role", "listbox");
  entries.setAttribute("aria-label", control.id);
  const form = element("form", "pick-form");
  const input = element("input");
  input.name = "entry";
  input.inputMode = "numeric";
  input.placeholder = "entry";
  input.autocomplete = "off";
  input.setAttribute("aria-label", `entry of ${control.id} to pick`);
  const pick = element("button", "", "Pick");
  pick.type = "submit";
  form.append(input, pick);
  form.addEventListener("submit", (event) => {
    event.preventDefault();
    sendFrom(pick, "pick", {panel, id: box.dataset.control, entry: input.value});
  });
  box.append(head, element("span", "properties"), entries, form);
  return box;
}

function updateList(box, panel, control) {
  const list = control.list;
  const head = box.querySelector(".list-head");
  setName(head.querySelector(".control-id"), control.id);
  head.title = controlTitle(panel, control,
                            "Click an entry to pick it; the field below picks any entry number.");
  const picked = head.querySelector(".picked");
  if (list.picked === null) {
    picked.textContent = "no pick yet";
    picked.title = "";
  } else {
    const name = entryName(list, list.picked);
    setName(picked, name === null ? `picked ${list.picked}` : `picked ${name}`);
    picked.title = `the page's last pick: entry ${list.picked}${name === null ? "" : ` (${tip(name)})`}`;
  }
  drawIfChanged(box.querySelector(".properties"), control.properties, () =>
    box.querySelector(".properties").replaceChildren(
      ...propertyChips(control.properties, new Set(["select"])).children));
  const entries = box.querySelector(".entries");
  keepChildren(entries, list.entries, (entry) => String(entry.entry), (entry) => {
    const button = element("button", "entry");
    button.type = "button";
    button.setAttribute("role", "option");
    button.dataset.entry = entry.entry;
    button.append(element("span", "entry-number", String(entry.entry)),
                  element("span", "entry-name name"));
    button.addEventListener("click", () =>
      sendFrom(button, "pick", {panel, id: box.dataset.control, entry: button.dataset.entry}));
    return button;
  }, (button, entry) => {
    const shown = button.querySelector(".entry-name");
    if (shown.dataset.name !== entry.name) {
      shown.dataset.name = entry.name;
      setName(shown, entry.name);
    }
    button.title = `${tip(entry.name)}\n(entry ${entry.entry})`;
    button.setAttribute("aria-selected", String(list.selected === String(entry.entry)));
    button.classList.toggle("picked", String(list.picked) === String(entry.entry));
  });
}

function drawPanels(view) {
  keepChildren(byId("panels"), view.panels, (panel) => panel.panel, (panel) => {
    const card = element("div", "panel");
    card.dataset.panel = panel.panel;
    const title = element("h2", "panel-title");
    title.append(element("span", "panel-name"), element("span", "layout name"));
    const body = element("div", "panel-body");
    body.append(element("div", "lists"), element("div", "controls"));
    card.append(title, body);
    return card;
  }, (card, panel) => {
    card.querySelector(".panel-name").textContent = `Panel ${panel.panel}`;
    const layout = card.querySelector(".layout");
    setName(layout, panel.layout === null ? "shows no layout" : `shows ${panel.layout}`);
    layout.title = tip(layout.textContent);
    const key = (control) => controlKey(panel.panel, control.id);
    keepChildren(card.querySelector(".lists"),
                 panel.controls.filter((control) => control.list !== null), key,
                 (control) => makeList(panel.panel, control),
                 (box, control) => updateList(box, panel.panel, control));
    keepChildren(card.querySelector(".controls"),
                 panel.controls.filter((control) => control.list === null), key,
                 (control) => makeControl(panel.panel, control),
                 (button, control) => updateControl(button, panel.panel, control));
    const noLists = !panel.controls.some((control) => control.list !== null);
    card.querySelector(".lists").hidden = noLists;
    card.querySelector(".panel-body").classList.toggle("no-lists", noLists);
  });
}

// --- the host: routers and clock ----------------------------------------

function drawRouters(view) {
  byId("routers-box").hidden = view.routers.length === 0;
  byId("host").classList.toggle("no-routers", view.routers.length === 0);
  const rows = [];
  for (const router of view.routers) {
    const crosspoints = router.crosspoints.length ? router.crosspoints : [null];
    for (const crosspoint of crosspoints) {
      const row = element("tr");
      row.dataset.router = router.device;
      row.append(element("td", "", `${router.device} ${router.label}`.trim()));
      if (crosspoint === null) {
        row.append(element("td", "", "-"), element("td", "", "-"));
      } else {
        row.dataset.destination = crosspoint.destination;
        row.append(element("td", "", String(crosspoint.destination)),
                   element("td", "source", `${crosspoint.name} (${crosspoint.source})`));
      }
      row.append(element("td", "", router.registered || "none"));
      rows.push(row);
    }
  }
  drawIfChanged(byId("routers"), view.routers, () =>
    document.querySelector("#routers tbody").replaceChildren(...rows));
  const devices = byId("router-devices");
  drawIfChanged(devices, view.routers.map((router) => router.device), () =>
    devices.replaceChildren(...view.routers.map((router) => {
      const option = element("option");
      option.value = router.device;
      option.label = router.label;
      return option;
    })));
}

// The host's clock runs on with the real one between the states it sends,
// while it runs the panel and the page hears from it.
const clock = {ms: 0, at: performance.now(), runs: false};

function clockNow() {
  const running = clock.runs && connected && lastState?.host.state === "running" &&
                  !lastState.host.ended;
  return running ? clock.ms + (performance.now() - clock.at) : clock.ms;
}

function showClock() {
  const ms = Math.floor(clockNow());
  const shown = byId("clock");
  if (shown.dataset.ms !== String(ms)) {
    shown.dataset.ms = String(ms);
    shown.textContent = `${count(ms)} ms`;
  }
}

function drawClock(view) {
  // The clock as the page showed it lags the host's, never runs ahead.
  const ms = Math.max(view.clock, clockNow());
  Object.assign(clock, {ms, at: performance.now(), runs: view.clockRuns});
  showClock();
  byId("timers").replaceChildren(...view.timers.map((timer) =>
    element("li", "", `timer ${timer.id} every ${count(timer.period)} ms, ` +
                      `next tick at ${count(timer.next)} ms`)));
}

// --- the forms' defaults, from what the panel asked for --------------------

// A field keeps what the engineer typed; an untouched one takes the page's
// default.
function offer(input, value) {
  if (input.dataset.edited !== "true" && input.value !== value) {
    input.value = value;
  }
}

let tickPeriod = null;  // the period of the shortest timer seen running

function drawDefaults(view) {
  if (view.timers.length > 0) {
    const shortest = view.timers.reduce((a, b) => (b.period < a.period ? b : a));
    tickPeriod = shortest;
  }
  const ms = document.querySelector('#tick-form [name="ms"]');
  if (tickPeriod !== null) {
    offer(ms, String(tickPeriod.period));
  }
  byId("tick-hint").textContent = view.timers.length > 0
    ? `timer ${tickPeriod.id} ticks every ${count(tickPeriod.period)} ms`
    : tickPeriod !== null ? `no timer runs; timer ${tickPeriod.id} ticked every ` +
                            `${count(tickPeriod.period)} ms` : "no timer runs";

  const queries = [...new Set([...view.queries, "_events"])];
  offer(document.querySelector('#query-form [name="text"]'), queries[0]);
  const known = byId("queries");
  drawIfChanged(known, queries, () => known.replaceChildren(...queries.map((query) => {
    const option = element("option");
    option.value = query;
    return option;
  })));
  byId("query-hint").textContent = view.queries.length === 0
    ? "the facility names no parent query"
    : `the facility's parent panels ask ${view.queries.length === 1 ? "this"
                                          : `these ${view.queries.length}`}`;
  drawPressChoices(view);
}

// The controls the Button form can press, as "panel · id".
let pressChoices = [];

function drawPressChoices(view) {
  const choices = [];
  for (const panel of view.panels) {
    for (const control of panel.controls) {
      choices.push({panel: panel.panel, id: control.id});
    }
  }
  const select = document.querySelector('#press-form [name="control"]');
  drawIfChanged(select, choices, () => {
    const chosen = pressChoices[select.selectedIndex];
    select.replaceChildren(...choices.map((choice) => {
      const option = element("option", "", `${choice.panel} · ${choice.id}`);
      option.title = `${tip(choice.id)} (panel ${choice.panel})`;
      return option;
    }));
    pressChoices = choices;
    if (chosen) {
      choosePressed(chosen.panel, chosen.id);
    }
  });
}

// The Button form follows the control pressed last.
function choosePressed(panel, id) {
  const at = pressChoices.findIndex((choice) => choice.panel === panel && choice.id === id);
  if (at >= 0) {
    document.querySelector('#press-form [name="control"]').selectedIndex = at;
  }
}

function drawView(view) {
  const title = byId("title");
  setName(title, `${view.library} on ${view.facility}, folder "${view.folder}"`);
  title.title = tip(title.textContent);
  const violations = byId("violations");
  violations.textContent = view.violations === 1 ? "1 violation" : `${count(view.violations)} violations`;
  violations.classList.toggle("bad", view.violations > 0);
  drawPanels(view);
  drawRouters(view);
  drawClock(view);
  drawDefaults(view);
}

// --- status --------------------------------------------------------------

// What the page says of the host and the panel, a line each; none while
// all is well.
function statusLines(host, panel) {
  if (refusal !== null) {
    return [refusal, "A serve started again has a key of its own: open the address it printed " +
                     "last, which carries its key."];
  }
  if (host.ended) {
    const lines = [host.ended.text];
    if (host.ended.at) {
      lines.push(`at: ${host.ended.at}`);
    }
    if (host.ended.event) {
      lines.push(`in the event: ${host.ended.event}`);
    }
    lines.push(host.state === "running"
      ? "The panel's process has ended; the host runs on. Start the panel again, or Ctrl-C " +
        "stops the host; the trace shows what came before."
      : "The host has stopped; the trace shows what came before.");
    return lines;
  }
  if (panel.summary !== null) {
    return [panel.summary, host.state === "stopped" ? "The host has stopped." :
                                                      "The host is stopping."];
  }
  if (host.state !== "running") {
    return ["Ctrl-C: the host destroys the panel and stops."];
  }
  if (panel.gone !== null) {
    return [panel.gone, "The trace stays; Ctrl-C stops the host."];
  }
  if (!connected) {
    return ["No connection to the host: it may have stopped. The page reconnects when it is back."];
  }
  return [];
}

// The button that starts the panel again, shown in the banner while the
// host offers it.
const restartButton = byId("restart");

// The controls work while the host runs a live panel and the page hears it.
function drawStatus() {
  const host = lastState ? lastState.host : {state: "running", busy: null, ended: null};
  const panel = lastState ? lastState.panel : {alive: false, summary: null, gone: null};
  const usable = connected && host.state === "running" && !host.ended && panel.alive;
  for (const control of document.querySelectorAll(
    "#panels button, #panels input, #send input, #send button, #send select")) {
    control.disabled = !usable;
  }
  document.body.classList.toggle("unusable", !usable);
  const lines = statusLines(host, panel);
  const summary = byId("summary");
  summary.hidden = lines.length === 0;
  summary.classList.toggle("bad", Boolean(host.ended) || refusal !== null);
  summary.replaceChildren(...lines.map((line) => element("div", "", line)));
  const restart = restartButton;
  restart.hidden = !(host.restart && connected && refusal === null);
  if (restart.hidden) {
    restart.disabled = false;  // for the next time
  } else {
    summary.append(restart);
  }
  const connection = byId("connection");
  const stopped = host.state === "stopped";
  const ended = Boolean(host.ended) && !stopped;
  connection.textContent = refusal !== null ? "refused"
    : stopped ? "the host has stopped"
    : ended ? "the panel has ended"
    : !connected ? "no connection to the host"
    : host.busy ? `busy: ${host.busy}` : "live";
  connection.title = connection.textContent;
  connection.className = refusal !== null || stopped || ended || !connected ? "badge lost"
    : host.busy ? "badge busy" : "badge live";
  byId("save-script").disabled = refusal !== null || !connected;
  showClock();
}

// --- the trace -------------------------------------------------------------

// The kinds of line, as the filter names them.
const traceKinds = [
  ["host", "host"], ["command", "panel"], ["reply", "reply"], ["release", "back"],
  ["answer", "answer"], ["violation", "violations"], ["note", "notes"],
  ["failure", "failures"], ["state", "state"], ["info", "other"],
];
const traceBox = byId("trace");
const kindsShown = new Set(traceKinds.map(([kind]) => kind));
let traceText = "";
// The lines the trace holds, and those of them the filter shows.
let linesHeld = 0;
let linesShown = 0;
// The trace follows its newest line until the engineer scrolls back; it
// counts the lines that came since.
let following = true;
let unseen = 0;
// The mark at the trace's head of the lines printed before those it holds.
const traceStart = element("div", "line-skipped trace-start");
traceBox.append(traceStart);

const atTheEnd = () => traceBox.scrollTop + traceBox.clientHeight >= traceBox.scrollHeight - 8;
// Where the page last scrolled the trace to its end. A trace off its end
// but not above that has grown under the engineer's eyes (its lines wrapped
// anew in a narrower window, the browser keeping them in view), where one
// above it was scrolled back.
let followedTo = 0;

function toTheEnd() {
  traceBox.scrollTop = traceBox.scrollHeight;
  followedTo = traceBox.scrollTop;
}

const scrolledBack = () => !atTheEnd() && traceBox.scrollTop < followedTo - 8;

function lineShown(line) {
  return kindsShown.has(line.dataset.kind) &&
         (traceText === "" || line.textContent.toLowerCase().includes(traceText));
}

const linesWord = (number) => (number === 1 ? "line" : "lines");

// "47 lines", or "the latest 5,000 of 6,781 lines" once the oldest are no
// longer kept; with a filter, how many of them it shows first.
function traceCountText() {
  const kept = linesHeld === nextLine ? `${count(linesHeld)} ${linesWord(linesHeld)}`
    : `the latest ${count(linesHeld)} of ${count(nextLine)} lines`;
  return linesShown === linesHeld ? kept : `${count(linesShown)} of ${kept}`;
}

function drawTraceCount() {
  const shown = byId("trace-count");
  shown.textContent = traceCountText();
  shown.title = `The page and serve keep the latest ${count(traceLimit)} lines of the trace; ` +
                "all of it goes to serve's standard output.";
  const first = traceStart.nextElementSibling;
  const earlier = first ? Number(first.dataset.n) : nextLine;
  traceStart.hidden = earlier === 0;
  traceStart.textContent = `(${count(earlier)} earlier ${linesWord(earlier)} ` +
                           `${earlier === 1 ? "is" : "are"} not kept)`;
  const follow = byId("trace-follow");
  follow.hidden = following;
  follow.textContent = unseen === 0 ? "back to the newest line"
    : `${count(unseen)} new ${linesWord(unseen)}: back to the newest`;
}

function followNewest() {
  following = true;
  unseen = 0;
  toTheEnd();
  drawTraceCount();
}

function filterTrace() {
  linesShown = 0;
  for (const line of traceBox.querySelectorAll(".line")) {
    line.hidden = !lineShown(line);
    linesShown += line.hidden ? 0 : 1;
  }
  if (following) {
    toTheEnd();
  }
  drawTraceCount();
}

// The oldest lines go, down to the page's limit, with the marks of lines
// not kept between them; the mark at the head counts them.
function dropOldestLines() {
  while (linesHeld > traceLimit ||
         traceStart.nextElementSibling?.classList.contains("line-skipped")) {
    const oldest = traceStart.nextElementSibling;
    if (oldest.classList.contains("line")) {
      linesHeld -= 1;
      linesShown -= oldest.hidden ? 0 : 1;
    }
    oldest.remove();
  }
}

function addLines(lines) {
  // A trace that followed but is above its end now was scrolled back,
  // though its scroll has not been told yet.
  if (following && scrolledBack()) {
    following = false;
  }
  let added = 0;
  for (const line of lines) {
    if (line.n < nextLine) {
      continue;
    }
    // Lines that went by while the page did not hear (the head's mark
    // counts those before the first line it holds).
    if (line.n > nextLine && linesHeld > 0) {
      const missed = line.n - nextLine;
      const gap = element("div", "line-skipped", `(${count(missed)} ${linesWord(missed)} here ` +
                          `${missed === 1 ? "is" : "are"} not kept)`);
      gap.dataset.n = String(nextLine);
      traceBox.append(gap);
    }
    const shown = element("div", `line line-${line.kind}`, line.text);
    shown.dataset.kind = line.kind;
    shown.dataset.n = String(line.n);
    shown.hidden = !lineShown(shown);
    added += shown.hidden ? 0 : 1;
    linesHeld += 1;
    linesShown += shown.hidden ? 0 : 1;
    traceBox.append(shown);
    nextLine = line.n + 1;
  }
  // A trace scrolled back stays on the lines it shows as the oldest go.
  const anchor = following || linesHeld <= traceLimit ? null
    : [...traceBox.querySelectorAll(".line")].slice(Math.max(0, linesHeld - traceLimit))
      .find((kept) => !kept.hidden) || null;
  const anchorTop = anchor ? anchor.getBoundingClientRect().top : 0;
  dropOldestLines();
  if (following) {
    toTheEnd();
  } else {
    if (anchor) {
      traceBox.scrollTop += anchor.getBoundingClientRect().top - anchorTop;
    }
    unseen += added;
  }
  drawTraceCount();
}

function buildTraceFilter() {
  const kinds = byId("trace-kinds");
  for (const [kind, name] of traceKinds) {
    const chip = element("label", `kind-chip line-${kind}`);
    const box = element("input");
    box.type = "checkbox";
    box.checked = true;
    box.dataset.kind = kind;
    box.addEventListener("change", () => {
      if (box.checked) {
        kindsShown.add(kind);
      } else {
        kindsShown.delete(kind);
      }
      filterTrace();
    });
    chip.append(box, document.createTextNode(name));
    kinds.append(chip);
  }
  byId("trace-text").addEventListener("input", (event) => {
    traceText = event.target.value.toLowerCase();
    filterTrace();
  });
  traceBox.addEventListener("scroll", () => {
    const wasFollowing = following;
    following = following ? !scrolledBack() : atTheEnd();
    if (following) {
      unseen = 0;
      if (!atTheEnd()) {
        toTheEnd();
      }
    }
    if (following !== wasFollowing || following) {
      drawTraceCount();
    }
  });
  byId("trace-follow").addEventListener("click", followNewest);
  // A pane that changes its size keeps to its newest line if it followed it.
  new ResizeObserver(() => {
    if (following) {
      toTheEnd();
    }
  }).observe(traceBox);
}

// --- the stream --------------------------------------------------------------

// A page the server refuses says why, rather than wait for a stream that
// never opens: at its start, and when a server at its address no longer
// takes its stream (a serve started again there, with a key of its own).
async function start() {
  try {
    const answer = await fetch("/api/state", {headers: keyHeaders});
    if (answer.status === 403) {
      refusal = (await answer.json()).error;
      drawStatus();
      return;
    }
  } catch {
    // No answer: the stream tries again until the host is there.
  }
  connect();
}

// The stream's browser tries again on its own while the server cannot be
// reached; a server that answers but refuses the stream closes it for
// good, and the page asks why a moment later.
const lookAgainAfter = 1000;

function connect() {
  const keyField = key ? `&key=${encodeURIComponent(key)}` : "";
  const events = new EventSource(`/api/events?token=${encodeURIComponent(token)}${keyField}`);
  events.addEventListener("open", () => {
    connected = true;
    drawStatus();
  });
  events.addEventListener("error", () => {
    connected = false;
    drawStatus();
    if (events.readyState === EventSource.CLOSED) {
      setTimeout(start, lookAgainAfter);
    }
  });
  events.addEventListener("trace", (message) => addLines(JSON.parse(message.data)));
  events.addEventListener("state", (message) => {
    const state = JSON.parse(message.data);
    lastState = state;
    drawView(state.panel);
    if (state.host.state === "stopped") {
      events.close();
    }
    drawStatus();
  });
}

// The fields each form sends.
const formFields = {
  press: (form) => {
    const choice = pressChoices[form.elements.control.selectedIndex];
    return choice ? {panel: choice.panel, id: choice.id, command: form.elements.command.value}
                  : null;
  },
};

for (const form of document.querySelectorAll("#send form")) {
  for (const input of form.querySelectorAll("input")) {
    input.addEventListener("input", () => {
      input.dataset.edited = String(input.value !== "");
    });
  }
  form.addEventListener("submit", (event) => {
    event.preventDefault();
    const fields = (formFields[form.dataset.event] ||
                    ((sent) => Object.fromEntries(new FormData(sent))))(form);
    if (fields === null) {
      showRequestError(`${form.dataset.event}: there is no control to press`);
      return;
    }
    sendFrom(form.querySelector('button[type="submit"]'), form.dataset.event, fields);
  });
}
// --- the panel's process started again, and the session saved ---------------

restartButton.addEventListener("click", async (event) => {
  const button = event.currentTarget;
  button.disabled = true;
  if (!await send("restart", {})) {
    button.disabled = false;
  }
});

// The session so far as a script (serve --record writes the same), saved
// under the name the server gives it.
const savedAs = (answer) =>
  /filename="([^"]+)"/.exec(answer.headers.get("Content-Disposition") || "")?.[1] ||
  "page-session.script";
const keepDownloadFor = 60 * 1000;

byId("save-script").addEventListener("click", async () => {
  try {
    const answer = await fetch("/api/record", {headers: keyHeaders});
    if (!answer.ok) {
      const refused = await answer.json().catch(() => ({error: answer.statusText}));
      showRequestError(`save as script: ${refused.error}`);
      return;
    }
    const link = element("a");
    link.href = URL.createObjectURL(await answer.blob());
    link.download = savedAs(answer);
    link.hidden = true;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), keepDownloadFor);
    showRequestError("");
  } catch (error) {
    showRequestError(`save as script: ${error.message}`);
  }
});

buildTraceFilter();
drawTraceCount();
setInterval(showClock, 100);
start();
