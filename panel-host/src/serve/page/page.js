// The live view of the panel: draws what the host holds from each state the
// server pushes, adds the trace lines as they come, and sends the events an
// operator makes (a pick, a press, a revertive, a parent query, a tick) as
// POST requests with the token this page was given. The controls work only
// while the host runs the panel and the page hears from it; when the host
// stops, or the panel is gone, the page says why. Every text from the panel
// is put on the page as text, never as markup.
"use strict";

const token = document.querySelector('meta[name="panel-token"]').content;
const traceLimit = 5000;
let nextLine = 0;
// The last state the host sent, and whether the page hears from it now.
let lastState = null;
let connected = false;

// The key of the address is in a cookie now: it leaves the address bar.
if (new URLSearchParams(location.search).has("key")) {
  history.replaceState(null, "", location.pathname);
}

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
  document.getElementById("request-error").textContent = text;
}

async function send(kind, fields) {
  try {
    const response = await fetch(`/api/${kind}`, {
      method: "POST",
      headers: {"Content-Type": "application/x-www-form-urlencoded", "X-Panel-Token": token},
      body: formBody(fields),
    });
    if (response.ok) {
      showRequestError("");
      return;
    }
    const answer = await response.json().catch(() => ({error: response.statusText}));
    showRequestError(`${kind}: ${answer.error}`);
  } catch (error) {
    showRequestError(`${kind}: ${error.message}`);
  }
}

function drawList(panel, control) {
  const box = element("div", "list");
  box.dataset.panel = panel;
  box.dataset.control = control.id;
  box.append(element("span", "control-id", control.id));
  const entries = element("div", "entries");
  entries.setAttribute("role", "listbox");
  for (const entry of control.list.entries) {
    const button = element("button", "entry", entry.name);
    button.type = "button";
    button.setAttribute("role", "option");
    button.dataset.entry = entry.entry;
    button.setAttribute("aria-selected", String(control.list.selected === String(entry.entry)));
    button.addEventListener("click", () =>
      send("pick", {panel, id: control.id, entry: entry.entry}));
    entries.append(button);
  }
  box.append(entries);
  if (control.list.entries.length === 0) {
    const form = element("form", "pick-form");
    const input = element("input");
    input.name = "entry";
    input.size = 5;
    input.placeholder = "entry";
    form.append(input, element("button", "", "Pick"));
    form.querySelector("button").type = "submit";
    form.addEventListener("submit", (event) => {
      event.preventDefault();
      send("pick", {panel, id: control.id, entry: input.value});
    });
    box.append(form);
  }
  return box;
}

function drawControl(panel, control) {
  const button = element("button", "control");
  button.type = "button";
  button.dataset.panel = panel;
  button.dataset.control = control.id;
  button.append(element("span", "control-id", control.id));
  if (control.text !== null) {
    button.append(element("span", "label", control.text));
  }
  if (control.statesheet !== null) {
    const row = element("span", "tally-row");
    const tally = element("span", "tally");
    if (control.statesheet.colour === null) {
      tally.classList.add("unknown");
      tally.title = "the facility names no colour for this statesheet";
    } else {
      tally.style.backgroundColor = control.statesheet.colour;
    }
    row.append(tally, element("span", "sheet", control.statesheet.name));
    button.append(row);
  }
  for (const [name, value] of control.properties) {
    if (name !== "text" && name !== "statesheet") {
      button.append(element("span", "property", `${name}=${value}`));
    }
  }
  button.addEventListener("click", () => send("press", {panel, id: control.id}));
  return button;
}

function drawPanels(view) {
  const drawn = [];
  for (const panel of view.panels) {
    const card = element("div", "panel");
    card.dataset.panel = panel.panel;
    const title = element("h2", "panel-title", `Panel ${panel.panel}`);
    title.append(element("span", "layout",
      panel.layout === null ? "shows no layout" : `shows ${panel.layout}`));
    const controls = element("div", "controls");
    for (const control of panel.controls) {
      controls.append(control.list === null
        ? drawControl(panel.panel, control) : drawList(panel.panel, control));
    }
    card.append(title, controls);
    drawn.push(card);
  }
  document.getElementById("panels").replaceChildren(...drawn);
}

function drawRouters(view) {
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
  document.querySelector("#routers tbody").replaceChildren(...rows);
}

function drawClock(view) {
  document.getElementById("clock").textContent = `${view.clock} ms`;
  document.getElementById("timers").replaceChildren(...view.timers.map((timer) =>
    element("li", "", `timer ${timer.id} every ${timer.period} ms, next tick at ${timer.next} ms`)));
}

function drawView(view) {
  document.getElementById("title").textContent =
    `${view.library} on ${view.facility}, folder "${view.folder}"`;
  const violations = document.getElementById("violations");
  violations.textContent = view.violations === 1 ? "1 violation" : `${view.violations} violations`;
  violations.classList.toggle("bad", view.violations > 0);
  drawPanels(view);
  drawRouters(view);
  drawClock(view);
}

// What the page says of the host and the panel, a line each; none while
// all is well.
function statusLines(host, panel) {
  if (host.ended) {
    const lines = [host.ended.text];
    if (host.ended.at) {
      lines.push(`at: ${host.ended.at}`);
    }
    if (host.ended.event) {
      lines.push(`in the event: ${host.ended.event}`);
    }
    lines.push("The host has stopped; the trace shows what came before.");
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

// The controls work while the host runs a live panel and the page hears it.
function drawStatus() {
  const host = lastState ? lastState.host : {state: "running", busy: null, ended: null};
  const panel = lastState ? lastState.panel : {alive: false, summary: null, gone: null};
  const usable = connected && host.state === "running" && !host.ended && panel.alive;
  for (const control of document.querySelectorAll("#panels button, #send input, #send button")) {
    control.disabled = !usable;
  }
  document.body.classList.toggle("unusable", !usable);
  const lines = statusLines(host, panel);
  const summary = document.getElementById("summary");
  summary.hidden = lines.length === 0;
  summary.classList.toggle("bad", Boolean(host.ended));
  summary.replaceChildren(...lines.map((line) => element("div", "", line)));
  const connection = document.getElementById("connection");
  const stopped = host.state === "stopped" || Boolean(host.ended);
  connection.textContent = stopped ? "the host has stopped"
    : !connected ? "no connection to the host"
    : host.busy ? `busy: ${host.busy}` : "live";
  connection.className = stopped || !connected ? "badge lost" : host.busy ? "badge busy" : "badge live";
}

function addLines(lines) {
  const trace = document.getElementById("trace");
  const atEnd = trace.scrollTop + trace.clientHeight >= trace.scrollHeight - 4;
  for (const line of lines) {
    if (line.n < nextLine) {
      continue;
    }
    if (line.skipped) {
      trace.append(element("div", "line-skipped", `(${line.skipped} earlier lines are not kept)`));
    }
    const shown = element("div", `line line-${line.kind}`, line.text);
    shown.dataset.kind = line.kind;
    trace.append(shown);
    nextLine = line.n + 1;
  }
  while (trace.childElementCount > traceLimit) {
    trace.firstElementChild.remove();
  }
  if (atEnd) {
    trace.scrollTop = trace.scrollHeight;
  }
}

function connect() {
  const events = new EventSource(`/api/events?token=${encodeURIComponent(token)}`);
  events.addEventListener("open", () => {
    connected = true;
    drawStatus();
  });
  events.addEventListener("error", () => {
    connected = false;
    drawStatus();
  });
  events.addEventListener("trace", (message) => addLines(JSON.parse(message.data)));
  events.addEventListener("state", (message) => {
    lastState = JSON.parse(message.data);
    drawView(lastState.panel);
    if (lastState.host.state === "stopped") {
      events.close();
    }
    drawStatus();
  });
}

for (const form of document.querySelectorAll("#send form")) {
  form.addEventListener("submit", (event) => {
    event.preventDefault();
    send(form.dataset.event, Object.fromEntries(new FormData(form)));
  });
}
connect();
