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
import {spawn} from "node:child_process";
import {accessSync, constants} from "node:fs";
import {delimiter, join} from "node:path";

// playwright-core comes from npm (scripts/install-deps runs npm ci here).
const {chromium} = await import("playwright-core").catch((error) => {
  throw new Error("playwright-core is not installed in tests/browser: run scripts/install-deps " +
                  `(npm ci in tests/browser)\n${error.message}`);
});

// Every server started, so that none outlives the test that started it.
const servers = new Set();
process.on("exit", () => {
  for (const child of servers) {
    child.kill("SIGKILL");
  }
});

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
    args: ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
           "--disable-component-update", "--disable-sync"],
  });
}

// Starts panel-host serve on `library` and `facility` (the environment's by
// default) with `args` and the `environment` added; resolves when it says where it serves
// (`url`, with its key; `port`; `cookie`, the key as the page's cookie).
// `output()` is what it printed so far; `stop(signal)` sends the signal and
// resolves with the exit code and the whole output.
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
                      {stdio: ["ignore", "pipe", "pipe"], env: {...process.env, ...environment}});
  servers.add(child);
  let stdout = "";
  let stderr = "";
  const ended = new Promise((resolve) => child.on("exit", (code, signal) => {
    servers.delete(child);
    resolve({code, signal});
  }));
  child.stdout.setEncoding("latin1").on("data", (text) => { stdout += text; });
  child.stderr.setEncoding("latin1").on("data", (text) => { stderr += text; });
  const server = {
    child,
    output: () => stdout,
    errors: () => stderr,
    ended,
    async stop(signal = "SIGINT") {
      child.kill(signal);
      const {code} = await ended;
      return {code, stdout, stderr};
    },
  };
  return new Promise((resolve, reject) => {
    const look = () => {
      const found = /serving the panel at (http:\/\/\S+)/.exec(stdout);
      if (found) {
        // The address opens the page; its key, as the cookie the page gets
        // for it, lets a test's own requests in.
        server.url = found[1];
        const address = new URL(server.url);
        server.port = Number(address.port);
        server.key = address.searchParams.get("key");
        server.cookie = server.key === null ? "" : `panel-host-key-${server.port}=${server.key}`;
        child.stdout.off("data", look);
        resolve(server);
      }
    };
    child.stdout.on("data", look);
    ended.then(({code}) => reject(Object.assign(
      new Error(`panel-host serve ended with ${code} before it served:\n${stdout}${stderr}`),
      {code, stdout, stderr})));
  });
}

// A page of the server, with the panel drawn: `drawn` is there.
export async function openPanel(context, server, drawn = '[data-control="Sources"] .entry') {
  const page = await context.newPage();
  await page.goto(server.url);
  await page.locator(drawn).first().waitFor();
  return page;
}
