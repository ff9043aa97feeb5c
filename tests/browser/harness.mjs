// What the browser tests and the README's screenshot share: panel-host serve
// started on the example bay at a free port, and Debian's Chromium, headless,
// driven by playwright-core (which never downloads a browser of its own).
//
// The environment names what to run (ctest sets it for each test):
//   PANEL_HOST           the panel-host program
//   PANEL_LIBRARY        the panel library (Korvel.so)
//   PANEL_FACILITY       the facility file
//   TROUBLE_PANEL        a panel that crashes, hangs or ends the process on a press
//   TROUBLE_FACILITY     its facility
//   ALARM_PANEL          AlarmSummary, a panel with a running timer and no routers
//   ALARM_FACILITY       its facility
//   LARGE_BAY_FACILITY   a bay of 60 entries and 30 controls (large-bay.test.mjs)
//   PANEL_HOST_LAUNCHER  words put before panel-host, joined by "|" (valgrind)
//   CHROMIUM             the browser; else chromium or chromium-browser on PATH
//   VORN_TEST_TIME_SCALE how many times slower than a plain build the programs
//                        under test run (10 under valgrind, 3 with the
//                        sanitizers; 1 when not set): every wait is a base
//                        time multiplied by it
import assert from "node:assert/strict";
import {spawn} from "node:child_process";
import {accessSync, constants} from "node:fs";
import {constants as system} from "node:os";
import {delimiter, join} from "node:path";

// playwright-core comes from npm (scripts/install-deps runs npm ci here).
const {chromium} = await import("playwright-core").catch((error) => {
  throw new Error("playwright-core is not installed in tests/browser: run scripts/install-deps " +
                  `(npm ci in tests/browser)\n${error.message}`);
});

function readTimeScale() {
  const text = process.env.VORN_TEST_TIME_SCALE;
  if (text === undefined || text === "") {
    return 1;
  }
  const value = Number(text);
  if (!Number.isFinite(value) || value <= 0) {
    throw new Error(`VORN_TEST_TIME_SCALE is "${text}", not a number above 0`);
  }
  return value;
}

export const timeScale = readTimeScale();

// `ms` of a plain build, in the build under test.
export const scaled = (ms) => Math.ceil(ms * timeScale);

// What one step may take, in ms: a wait on the page or an action there, a
// page's load, a server's start or its end after a signal.
export const STEP = scaled(30000);
// What one test or hook may take, its steps together: more than a step, so
// that a step that is stuck fails first and says which it was.
export const TEST = scaled(90000);
// What a file's tests may take together. Past it the process says so and
// ends, failed, and takes its servers and the browser with it;
// tests/browser/CMakeLists.txt gives ctest a limit above it.
export const WHOLE = scaled(240000);

// Resolves as `promise` does, or rejects with `what` once `ms` have passed.
export function within(promise, ms, what) {
  let timer;
  const late = new Promise((resolve, reject) => {
    timer = setTimeout(() => reject(new Error(`${what} within ${ms / 1000} s`)), ms);
  });
  return Promise.race([promise, late]).finally(() => clearTimeout(timer));
}

// Every server that still runs, so that none outlives the test that started
// it. Each runs in a process group of its own (the launcher, panel-host and
// the panel's child process), which is killed whole.
const servers = new Set();

function killGroup(server) {
  try {
    process.kill(-server.child.pid, "SIGKILL");
  } catch {
    // The group has ended already.
  }
}

function killServers() {
  for (const server of servers) {
    killGroup(server);
  }
}

// However the process ends, no server stays behind (playwright ends the
// browser likewise): at its exit, when it is interrupted (Ctrl-C, or a
// runner that gives up), and when its tests have not all ended in time.
process.on("exit", killServers);
for (const signal of ["SIGINT", "SIGTERM", "SIGHUP"]) {
  process.on(signal, () => {
    killServers();
    process.exit(128 + system.signals[signal]);
  });
}
setTimeout(() => {
  console.error(`the tests did not end within ${WHOLE / 1000} s: ending the process`);
  process.exit(1);
}, WHOLE).unref();

export function required(name) {
  const value = process.env[name];
  if (!value) {
    throw new Error(`${name} is not set; the test's ctest properties give it`);
  }
  return value;
}

// The browser to drive, or null when none can be had.
export function findChromium() {
  const runnable = (file) => {
    try {
      accessSync(file, constants.X_OK);
      return true;
    } catch {
      return false;
    }
  };
  if (process.env.CHROMIUM) {
    return runnable(process.env.CHROMIUM) ? process.env.CHROMIUM : null;
  }
  for (const folder of (process.env.PATH || "").split(delimiter)) {
    for (const name of ["chromium", "chromium-browser"]) {
      if (folder && runnable(join(folder, name))) {
        return join(folder, name);
      }
    }
  }
  return null;
}

export async function launchBrowser(executablePath) {
  return chromium.launch({
    executablePath,
    headless: true,
    timeout: STEP,
    args: ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
           "--disable-component-update", "--disable-sync"],
  });
}

// A context of `browser` with `options`, in which each wait, action and
// page load may take a step.
export async function newContext(browser, options = {}) {
  const context = await browser.newContext(options);
  context.setDefaultTimeout(STEP);
  context.setDefaultNavigationTimeout(STEP);
  return context;
}

// Starts panel-host serve on `library` and `facility` (the environment's by
// default) with `args` and the `environment` added; resolves when it says
// where it serves (`url`, with its key; `port`; `key`; `keyHeaders`, the key
// as the page sends it with each request), and rejects if it ends before
// that, or has not said it within a step (it is then killed). `output()` is
// what it printed so far; `ended` resolves with its exit code once it and
// its output have ended; `stop(signal)` sends the signal and resolves with
// the exit code and the whole output, or kills a server that has not ended
// within a step and rejects; `end()` kills it if it still runs.
export function startServer({library = required("PANEL_LIBRARY"),
                             facility = required("PANEL_FACILITY"), args = [],
                             environment = {}} = {}) {
  const launcher = (process.env.PANEL_HOST_LAUNCHER || "").split("|").filter(Boolean);
  const command = [...launcher, required("PANEL_HOST"), "serve", library,
                   "--facility", facility, "--folder", "bay", ...args];
  if (!args.includes("--listen")) {
    command.push("--listen", "127.0.0.1:0");
  }
  const child = spawn(command[0], command.slice(1),
                      {detached: true, stdio: ["ignore", "pipe", "pipe"],
                       env: {...process.env, ...environment}});
  let stdout = "";
  let stderr = "";
  let startError = null;
  child.on("error", (error) => {
    startError = error;
  });
  // "close" comes once the process has ended and all its output is read.
  const ended = new Promise((resolve) => child.on("close", (code, signal) => {
    servers.delete(server);
    resolve({code, signal});
  }));
  child.stdout.setEncoding("latin1").on("data", (text) => { stdout += text; });
  child.stderr.setEncoding("latin1").on("data", (text) => { stderr += text; });
  const server = {
    child,
    output: () => stdout,
    errors: () => stderr,
    ended,
    running: () => servers.has(server),
    async stop(signal = "SIGINT") {
      if (servers.has(server)) {
        child.kill(signal);
      }
      try {
        const {code} = await within(ended, STEP, `panel-host serve did not end on ${signal}`);
        return {code, stdout, stderr};
      } catch (error) {
        await server.end();
        error.message += `, and was killed:\n${stdout}${stderr}`;
        throw error;
      }
    },
    async end() {
      if (servers.has(server)) {
        killGroup(server);
      }
      await ended;
    },
  };
  servers.add(server);
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => {
      reject(new Error(`panel-host serve did not say where it serves within ${STEP / 1000} s, ` +
                       `and is killed:\n${stdout}${stderr}`));
      server.end();
    }, STEP);
    const look = () => {
      const found = /serving the panel at (http:\/\/\S+)/.exec(stdout);
      if (found) {
        // The address opens the page; its key, in the header the page sends
        // it in, lets a test's own requests in.
        server.url = found[1];
        const address = new URL(server.url);
        server.port = Number(address.port);
        server.key = address.searchParams.get("key");
        server.keyHeaders = server.key === null ? {} : {"X-Panel-Key": server.key};
        child.stdout.off("data", look);
        clearTimeout(timer);
        resolve(server);
      }
    };
    child.stdout.on("data", look);
    ended.then(({code, signal}) => {
      clearTimeout(timer);
      const how = startError ? `could not start (${startError.message})`
                             : code === null ? `was ended by ${signal}` : `ended with ${code}`;
      const error = new Error(`panel-host serve ${how} before it served:\n${stdout}${stderr}`);
      reject(Object.assign(error, {code, stdout, stderr}));
    });
  });
}

// Ends each of `held` at once, whatever the others do: kills a server that
// still runs, closes a browser context or a browser, each within a step.
// Never rejects, so that it serves after a failure.
export async function release(...held) {
  await Promise.allSettled(held.filter(Boolean).map((thing) =>
    within((async () => thing.end ? thing.end() : thing.close())(), STEP, "did not end")));
}

// Ends what a test file started once its tests are done, passed or failed:
// closes `browser` and ends every server that still runs. Should anything
// keep the process alive two steps later, the process ends then, failed,
// and takes the servers' groups with it.
export async function finish(browser) {
  setTimeout(() => {
    console.error(`something still runs ${(2 * STEP) / 1000} s after the last test ` +
                  "(panel-host serve or the browser): ending the process");
    process.exit(1);
  }, 2 * STEP).unref();
  await release(browser, ...servers);
}

// The banner and the trace lie inside the window: on a wide one, nothing
// lies below it; on a narrow one, where the page scrolls, the trace fits in
// it whole once scrolled to.
export async function insideTheWindow(page) {
  const boxes = await page.evaluate(() => {
    const box = (id) => document.getElementById(id).getBoundingClientRect().toJSON();
    return {summary: box("summary"), trace: box("trace-section"), height: window.innerHeight,
            width: window.innerWidth, page: document.documentElement.scrollHeight};
  });
  assert.ok(boxes.summary.top >= 0 && boxes.summary.bottom <= boxes.height,
            `the banner is at ${boxes.summary.top}..${boxes.summary.bottom}`);
  if (boxes.width >= 1100) {
    assert.ok(boxes.page <= boxes.height, `the page is ${boxes.page} px tall`);
    assert.ok(boxes.trace.top >= boxes.summary.bottom && boxes.trace.bottom <= boxes.height,
              `the trace is at ${boxes.trace.top}..${boxes.trace.bottom}`);
  } else {
    assert.ok(boxes.trace.height <= boxes.height, `the trace is ${boxes.trace.height} px tall`);
  }
}

// The names a page shows: an entry's, a list's and a control's id, a face,
// a label, a statesheet, a key=value, the pick, the layout, the title, a
// badge.
const nameElements = ".entry-name, .control-id, .face, .label, .sheet, .property, .picked, " +
                     ".layout, #title, .badge";

// The names on the page that are cut or broken inside a word, each said
// with its text; none where the page shows fewer than `least` names. A name is cut where
// any of its text lies outside its own box or a box above it that clips
// (not one that scrolls). A word (a run of characters up to a space, or
// after a '_', '/', '.' or '-') is broken where it stands on two lines: a
// word of up to 13 characters (a word of a language, "acknowledged," with
// its comma), which every card has room for, never; a longer one only where
// it is wider than the name's box. A text of more than `longest` characters,
// too long for any card, is left out.
export function namesNotWhole(page, {longest = 200, least = 10} = {}) {
  return page.evaluate(([selector, limit, fewest]) => {
    const longWord = 13;
    const clips = (box) => {
      const style = getComputedStyle(box);
      return ["hidden", "clip"].includes(style.overflowX) ||
             ["hidden", "clip"].includes(style.overflowY);
    };
    const outside = (part, box) => part.right > box.right + 1 || part.left < box.left - 1 ||
                                   part.bottom > box.bottom + 1 || part.top < box.top - 1;
    const problems = [];
    const names = document.querySelectorAll(selector);
    if (names.length < fewest) {
      return [`only ${names.length} names`];
    }
    for (const name of names) {
      const text = name.textContent;
      if (name.getClientRects().length === 0 || text.length > limit) {
        continue;
      }
      const boxes = [];
      for (let at = name; at && at !== document.body; at = at.parentElement) {
        if (at === name || clips(at)) {
          boxes.push(at.getBoundingClientRect());
        }
      }
      const whole = document.createRange();
      whole.selectNodeContents(name);
      const parts = [...whole.getClientRects()].filter((part) => part.width > 0);
      if (parts.some((part) => boxes.some((box) => outside(part, box)))) {
        problems.push(`cut: ${name.className} "${text}"`);
        continue;
      }
      const room = name.getBoundingClientRect().width;
      const texts = document.createTreeWalker(name, NodeFilter.SHOW_TEXT);
      for (let node = texts.nextNode(); node; node = texts.nextNode()) {
        for (const word of node.data.matchAll(/[^\s_/.-]+[_/.-]?/g)) {
          const range = document.createRange();
          range.setStart(node, word.index);
          range.setEnd(node, word.index + word[0].length);
          const pieces = [...range.getClientRects()].filter((part) => part.width > 0);
          const lines = new Set(pieces.map((part) => Math.round(part.top)));
          const width = pieces.reduce((sum, part) => sum + part.width, 0);
          if (lines.size > 1 && (word[0].length <= longWord || width < room - 1)) {
            problems.push(`broken: ${name.className} "${word[0]}" of "${text}"`);
          }
        }
      }
    }
    return problems;
  }, [nameElements, longest, least]);
}

// A page of the server, with the panel drawn: `drawn` is there.
export async function openPanel(context, server, drawn = '[data-control="Sources"] .entry') {
  const page = await context.newPage();
  await page.goto(server.url);
  await page.locator(drawn).first().waitFor();
  return page;
}
