// The link page in Debian's Chromium, opened from a file and from a local
// web server, with every other request refused: what a user sees in the
// checker, the builder and the landing mode; that the landing button asks
// for exactly the text whose result the page showed (the navigation is
// intercepted, nothing is launched, and what it asked for goes through the
// same link code built for this machine); a framed page and a swapped
// fragment open nothing; two autolinkers keep the chat address whole; and
// the shared table of links run through the WebAssembly module, byte for
// byte.
//   node test/browser-test.mjs <page.html> <link_cases.tsv> <out dir> <native_check>
// Writes into <out dir> the pictures link-checker.png and
// landing-{light,dark}-{desktop,phone}.png, and measurements.json.
import { spawnSync } from "node:child_process";
import { createHash } from "node:crypto";
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import http from "node:http";
import { tmpdir } from "node:os";
import { delimiter, dirname, join, resolve } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import anchormeModule from "anchorme";
import LinkifyIt from "linkify-it";
import * as linkifyjs from "linkifyjs";
import MarkdownIt from "markdown-it";
import { marked } from "marked";
import { Remarkable } from "remarkable";
import { linkify as remarkableLinkify } from "remarkable/dist/cjs/linkify.js";
import puppeteer from "puppeteer-core";
import { readCases } from "./link-cases.mjs";

const [pagePath, casesPath, outDir, nativePath] = process.argv.slice(2).map((p) => p && resolve(p));
if (!pagePath || !casesPath || !outDir || !nativePath) {
  console.error("usage: node test/browser-test.mjs <page.html> <link_cases.tsv> <out dir> <native_check>");
  process.exit(2);
}
const here = dirname(fileURLToPath(import.meta.url));
const pageURL = pathToFileURL(pagePath).href;
const pageText = readFileSync(pagePath, "utf8");
// The page's own reading of the module's answers, run here on the answers
// of the native build.
const NodeChecker = new Function(readFileSync(join(here, "..", "checker.js"), "utf8") + "\nreturn BranchletChecker;")();

// The link code built for this machine: each text checked ('c') or shown
// by the display rule ('d').
function native(kind, text) {
  const bytes = Buffer.from(text, "utf8");
  const head = Buffer.alloc(5);
  head[0] = kind.charCodeAt(0);
  head.writeUInt32LE(bytes.length, 1);
  const run = spawnSync(nativePath, { input: Buffer.concat([head, bytes]), maxBuffer: 1 << 26 });
  if (run.status !== 0) throw new Error("native_check ended with " + run.status + " " + run.stderr);
  const size = run.stdout.readUInt32LE(0);
  if (run.stdout.length !== 4 + size) throw new Error("native_check wrote " + run.stdout.length + " bytes");
  return new Uint8Array(run.stdout.subarray(4));
}
const nativeCheck = (text) => NodeChecker.readAnswer(native("c", text));
const nativeDisplay = (text) => new TextDecoder().decode(native("d", text));
// A link as the page shows it: the display rule, without its line breaks.
const shownLink = (text) => nativeDisplay(text).replace(/\n/g, "");

// What the page must show for the text a click handed over, from the
// native parser: the verdict, the fields and the box texts.
function expectedRecord(handed) {
  const r = nativeCheck(handed);
  if (!r.accepted) return { verdict: "Refused", boxes: [r.text.message] };
  const t = r.text;
  return {
    verdict: "Accepted",
    fields: {
      AppID: shownLink(t.appID),
      Branch: t.branch ? shownLink(t.branch) : "none (the game stays on its branch)",
      Arguments: t.args ? t.argsShown : "none",
      "Launch link": shownLink(t.launchLink),
    },
    boxes: [t.question, t.questionOnBranch].filter((q) => q !== ""),
  };
}

// Chromium itself, not its headless shell: only the browser hands external
// links to the system, and only its tabs hide one another.
function findProgram(variable, name) {
  if (process.env[variable]) return process.env[variable];
  for (const dir of (process.env.PATH || "").split(delimiter)) {
    const path = join(dir, name);
    if (dir && existsSync(path)) return path;
  }
  throw new Error(name + " is not on PATH");
}

let passed = 0;
let failed = 0;
async function check(name, body) {
  const start = Date.now();
  try {
    await body();
    passed++;
    console.log("ok   " + name + (Date.now() - start > 5000 ? ` (${((Date.now() - start) / 1000).toFixed(0)} s)` : ""));
  } catch (error) {
    failed++;
    console.log("FAIL " + name + "\n     " + String(error && error.stack ? error.stack : error).split("\n").slice(0, 4).join("\n     "));
  }
}
const show = (v) => {
  const text = JSON.stringify(v);
  return text && text.length > 600 ? text.slice(0, 600) + "…" : text;
};
function expectEqual(actual, expected, what) {
  const same = typeof expected === "object" && expected !== null ? JSON.stringify(actual) === JSON.stringify(expected) : actual === expected;
  if (!same) throw new Error(`${what}: got ${show(actual)}, expected ${show(expected)}`);
}
function expectIncludes(text, part, what) {
  if (!text.includes(part)) throw new Error(`${what}: ${JSON.stringify(part)} not in ${show(text.slice(0, 600))}`);
}
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));
// Polls for an event; the limit only ends a check that would wait for ever.
async function until(condition, what, ms = 60000) {
  for (const end = Date.now() + ms; Date.now() < end; await sleep(50)) if (await condition()) return;
  throw new Error("waited in vain for " + what);
}

// Two local web servers: one hosts the page, the other (another origin)
// a page that frames it.
const served = new Map([["/branchlet.html", pageText]]);
function serve(routes) {
  const server = http.createServer((request, response) => {
    const body = routes.get(new URL(request.url, "http://localhost").pathname);
    response.writeHead(body === undefined ? 404 : 200, { "content-type": "text/html; charset=utf-8" });
    response.end(body === undefined ? "" : body);
  });
  return new Promise((done) => server.listen(0, "127.0.0.1", () => done(server)));
}
const pageServer = await serve(served);
const hostURL = `http://127.0.0.1:${pageServer.address().port}/branchlet.html`;
const framerRoutes = new Map();
const framerServer = await serve(framerRoutes);
const framerURL = `http://127.0.0.1:${framerServer.address().port}/framer.html`;
const allowedBases = new Set([pageURL, hostURL, framerURL]);

// What the browsers hand the system, captured: a stand-in xdg-open on the
// browser's PATH (Chromium on Linux hands an external link to xdg-open, one
// argument), and for Firefox a desktop entry that GIO finds as the scheme's
// handler in a private XDG home. Each appends its argument and a NUL to a
// file of its own. The folder is a fresh one under /tmp, whatever the clone's
// path: a desktop entry's Exec line would need its own quoting rules.
const captureRoot = mkdtempSync(join("/tmp", "branchlet-capture-"));
const capturer = (name) => {
  const file = join(captureRoot, name + ".captured");
  const script = join(captureRoot, name + "-capture");
  writeFileSync(script, `#!/bin/sh\nprintf '%s\\0' "$1" >> '${file}'\n`);
  chmodSync(script, 0o755);
  return { file, script };
};
const chromiumCapture = capturer("chromium");
mkdirSync(join(captureRoot, "bin"));
writeFileSync(join(captureRoot, "bin", "xdg-open"), `#!/bin/sh\nexec '${chromiumCapture.script}' "$@"\n`);
chmodSync(join(captureRoot, "bin", "xdg-open"), 0o755);
// Every text captured so far, and the next one once it arrives.
const captured = (capture) => (existsSync(capture.file) ? readFileSync(capture.file).toString("utf8").split("\0").slice(0, -1) : []);
async function nextCapture(capture, before, what) {
  await until(() => captured(capture).length > before, what);
  return captured(capture)[before];
}

const profile = mkdtempSync(join(tmpdir(), "branchlet-chromium-"));
// The test origin may open branchlet:// links without the prompt, as after
// "Always allow" (what that choice writes to the profile).
mkdirSync(join(profile, "Default"));
writeFileSync(join(profile, "Default", "Preferences"), JSON.stringify({
  protocol_handler: { allowed_origin_protocol_pairs: { [new URL(hostURL).origin]: { branchlet: true } } },
}));
const browser = await puppeteer.launch({
  executablePath: findProgram("CHROMIUM", "chromium"),
  headless: true,
  userDataDir: profile,
  env: { ...process.env, PATH: join(captureRoot, "bin") + delimiter + process.env.PATH },
  // A page that stops answering fails its check after this long.
  protocolTimeout: 60000,
  args: [
    "--no-first-run",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
    "--disable-default-apps",
    "--disable-extensions",
    "--lang=en-US",
    ...(process.getuid && process.getuid() === 0 ? ["--no-sandbox"] : []),
  ],
});

// The systems a player may open the page on.
const agents = {
  windows: {
    userAgent: "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/140.0.0.0 Safari/537.36",
    platform: "Win32",
    userAgentMetadata: { platform: "Windows", platformVersion: "15.0.0", architecture: "x86", model: "", mobile: false },
  },
  phone: {
    userAgent: "Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/140.0.0.0 Mobile Safari/537.36",
    platform: "Linux armv81",
    userAgentMetadata: { platform: "Android", platformVersion: "14.0.0", architecture: "", model: "Pixel 8", mobile: true },
  },
};
const desktop = { width: 1000, height: 900 };
const phone = { width: 390, height: 844 };

// Pages that open links are served from the test origin, which may open
// branchlet:// links without the prompt: a prompt would take the focus.
// Every request but the page's own is refused and counted, and every
// navigation the page asks for is recorded, per page, before anything
// could handle it.
const foreignRequests = [];
const pageErrors = [];
// Pages count as seen (visible and focused) however many are open, unless
// `seen` is false: then only the tab in front is.
async function openPage(url, { viewport = desktop, agent = null, dark = false, beforeLoad = null, seen = true } = {}) {
  const page = await browser.newPage();
  await page.setViewport(viewport);
  await page.setRequestInterception(true);
  page.on("request", (request) => {
    if (allowedBases.has(request.url().split(/[?#]/)[0])) return request.continue();
    foreignRequests.push(request.url());
    return request.abort();
  });
  const cdp = await page.createCDPSession();
  await cdp.send("Page.enable");
  if (seen) await cdp.send("Emulation.setFocusEmulationEnabled", { enabled: true });
  page.navigations = [];
  cdp.on("Page.frameRequestedNavigation", (event) => page.navigations.push(event.url));
  if (agent) {
    const { userAgent, platform, userAgentMetadata } = agents[agent];
    await cdp.send("Emulation.setUserAgentOverride", {
      userAgent, platform,
      userAgentMetadata: { brands: [{ brand: "Chromium", version: "140" }], fullVersion: "140.0.0.0", ...userAgentMetadata },
    });
  }
  if (dark) await page.emulateMediaFeatures([{ name: "prefers-color-scheme", value: "dark" }]);
  if (beforeLoad) await beforeLoad(page);
  page.on("pageerror", (error) => pageErrors.push(error.message));
  await page.goto(url);
  await page.waitForSelector("body[data-ready=true]", { timeout: 20000 });
  return page;
}
const visible = (page, selector) =>
  page.$eval(selector, (node) => !node.closest("[hidden]") && node.getClientRects().length > 0);
const textOf = (page, selector) => page.$eval(selector, (node) => node.innerText);
const contentOf = (page, selector) => page.$eval(selector, (node) => node.textContent);
async function typeInto(page, selector, text) {
  await page.$eval(selector, (node) => (node.value = ""));
  await page.type(selector, text);
}
// Sets a value in one step, as a paste does, and lets the page react.
async function paste(page, selector, text) {
  await page.$eval(selector, (node, value) => {
    node.value = value;
    node.dispatchEvent(new Event("input", { bubbles: true }));
  }, text);
}
// A real paste: the text arrives through the clipboard event.
async function clipboardPaste(page, selector, text) {
  await page.$eval(selector, (node, value) => {
    node.focus();
    const data = new DataTransfer();
    data.setData("text/plain", value);
    const event = new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true });
    if (node.dispatchEvent(event)) {
      node.value = value;
      node.dispatchEvent(new Event("input", { bubbles: true }));
    }
  }, text);
}
// The verdict, the fields and the box texts of each result shown: one,
// or one for each text the browsers hand over when they differ.
const shownRecords = (page, selector) =>
  page.$eval(selector, (container) => {
    const parts = container.querySelectorAll(".part");
    return [...(parts.length ? parts : [container])].map((part) => {
      const verdict = part.querySelector(".verdict");
      const fields = {};
      for (const term of part.querySelectorAll("dl.fields > dt")) fields[term.textContent] = term.nextElementSibling.textContent;
      const record = { verdict: verdict ? verdict.textContent : null };
      if (record.verdict === "Accepted") record.fields = fields;
      record.boxes = [...part.querySelectorAll(".box pre")].map((node) => node.textContent);
      return record;
    });
  });
// The verdict, the fields and the box texts of one result, as shown.
const shownRecord = (page, selector) =>
  page.$eval(selector, (container) => {
    const verdict = container.querySelector(".verdict");
    const fields = {};
    for (const term of container.querySelectorAll("dl.fields > dt")) fields[term.textContent] = term.nextElementSibling.textContent;
    const boxes = [...container.querySelectorAll(".box pre")].map((node) => node.textContent);
    const record = { verdict: verdict ? verdict.textContent : null };
    if (record.verdict === "Accepted") record.fields = fields;
    record.boxes = boxes;
    return record;
  });
const armed = (page, frame = page) =>
  frame.waitForFunction(() => !document.getElementById("landing-open").disabled, { timeout: 60000 });
// Returns once the page's own timers due by then have run: a timer due
// later runs after one due earlier, however loaded the machine, so a
// button that was going to arm has armed.
const pastArmDelay = (frame) => frame.evaluate(() => new Promise((done) => setTimeout(done, 1500)));
// The navigations the page asked for, once every one it asked for before
// has been reported: a mark navigation of a frame of its own, reported
// after them (one renderer's requests are reported in order). A frame, not
// the page: an unknown scheme would open the browser's prompt and take the
// page's focus.
let marks = 0;
async function settledNavigations(page) {
  const mark = "about:blank?mark=" + ++marks;
  await page.evaluate((url) => {
    const frame = document.createElement("iframe");
    frame.hidden = true;
    document.body.append(frame);
    frame.contentWindow.location.href = url;
  }, mark);
  await until(() => page.navigations.includes(mark), "the mark navigation");
  page.navigations = page.navigations.filter((url) => !url.startsWith("about:blank"));
  return [...page.navigations];
}

const page = await openPage(pageURL);

await check("the page opens from a file, with the module inside it and link-preview tags", async () => {
  expectEqual(await visible(page, "#checker"), true, "checker shown");
  expectEqual(await visible(page, "#builder"), true, "builder shown");
  expectEqual(await visible(page, "#landing"), false, "landing hidden");
  expectIncludes(await textOf(page, "footer"), "KiB", "module size");
  const moduleBytes = await page.evaluate(() => window.branchletChecker.moduleSize);
  if (!(moduleBytes < 80 * 1024)) throw new Error("module of " + moduleBytes + " bytes, over its 80 KiB budget");
  expectIncludes(await textOf(page, "#help"), "%LOCALAPPDATA%\\Branchlet", "install steps");
  const meta = await page.evaluate(() => ({
    description: document.querySelector('meta[name="description"]').content,
    title: document.querySelector('meta[property="og:title"]').content,
  }));
  expectIncludes(meta.description, "Steam game", "description");
  expectEqual(await page.$eval('link[rel="icon"]', (n) => n.href.startsWith("data:image/svg+xml,")), true, "the page's own icon");
  expectIncludes(meta.title, "Branchlet link", "Open Graph title");
});

await check("CSP: the page's one script and style sheet run by their hash; nothing injected runs", async () => {
  const policy = await page.$eval('meta[http-equiv="Content-Security-Policy"]', (node) => node.content);
  if (policy.includes("unsafe-inline")) throw new Error("'unsafe-inline' in " + policy);
  const between = (open, close) => pageText.slice(pageText.indexOf(open) + open.length, pageText.indexOf(close));
  const hash = (text) => "'sha256-" + createHash("sha256").update(text).digest("base64") + "'";
  expectIncludes(policy, "script-src " + hash(between("<script>", "</script>")) + " 'wasm-unsafe-eval';", "script hash");
  expectIncludes(policy, "style-src " + hash(between("<style>", "</style>")) + ";", "style hash");
  const outcome = await page.evaluate(async () => {
    const refused = [];
    // The three refusals are reported as events, after the fact.
    const reported = new Promise((done) => document.addEventListener("securitypolicyviolation", (event) => {
      refused.push(event.effectiveDirective);
      if (refused.length === 3) done();
    }));
    const script = document.createElement("script");
    script.textContent = "window.injected = true";
    document.body.append(script);
    const style = document.createElement("style");
    style.textContent = "footer { display: none }";
    document.head.append(style);
    const button = document.createElement("button");
    button.setAttribute("onclick", "window.injected = true");
    document.body.append(button);
    button.click();
    await reported;
    [script, style, button].forEach((node) => node.remove());
    return { injected: window.injected === true, refused: refused.sort().join(" "), footer: getComputedStyle(document.querySelector("footer")).display };
  });
  expectEqual(outcome.injected, false, "injected script ran");
  expectEqual(outcome.footer, "block", "injected style applied");
  for (const directive of ["script-src-attr", "script-src-elem", "style-src-elem"]) expectIncludes(outcome.refused, directive, "violations");
});

await check("checker: an accepted link shows the request, the launch link and the exact question", async () => {
  await typeInto(page, "#check-input", "branchlet://run/570?branch=beta&args=-novid+-console");
  const text = await textOf(page, "#check-results");
  expectIncludes(text, "Accepted", "verdict");
  expectIncludes(text, "steam://run/570//-novid%20-console/", "launch link");
  if (text.includes("reads this link differently")) throw new Error("a reading note for a link the browser keeps");
  const boxes = await page.$$eval("#check-results .box pre", (nodes) => nodes.map((n) => n.textContent));
  expectEqual(boxes[0], "Switch App 570 from '<current branch>' to branch 'beta' and launch?\n\nLaunch arguments:\n-novid -console", "switch question");
  expectEqual(boxes[1], "Launch App 570 (already on 'beta')?\n\nLaunch arguments:\n-novid -console", "already-on question");
});

await check("checker: a refused link shows the exact error box, the reason, and the link as the browser hands it over", async () => {
  await typeInto(page, "#check-input", "branchlet://run/570?branch=beta two");
  const text = await textOf(page, "#check-results");
  expectIncludes(text, "Refused", "verdict");
  expectIncludes(text, "holds a character Branchlet does not allow", "plain reason");
  expectEqual(await page.$$eval("#check-results .reading dd", (n) => n.map((d) => d.textContent)),
    ["branchlet://run/570?branch=beta two", "branchlet://run/570?branch=beta%20two"], "both readings");
  expectEqual(await page.$eval("#check-results .box pre", (n) => n.textContent),
    "invalid branch name \"beta two\" (allowed: letters, numbers, '.', '_', '-')", "error box");
});

await check("checker: markup in a link is shown as text", async () => {
  await paste(page, "#check-input", 'branchlet://run/<img src=x onerror="document.title=1">');
  expectEqual(await page.$$eval("#check-results img", (n) => n.length), 0, "no element made from the link");
  expectIncludes(await textOf(page, "#check-results"), 'invalid Steam AppID "<img src=x onerror=\\"document.title=1\\">"', "message");
});

await check("checker: a pasted link is checked", async () => {
  await clipboardPaste(page, "#check-input", "branchlet://570/beta");
  expectIncludes(await textOf(page, "#check-results"), "Accepted", "verdict");
  expectEqual(await page.$eval("#check-input", (n) => n.value), "branchlet://570/beta", "field");
});

await check("checker: megabytes: too long for a browser is refused, under its limit the module answers, and the page keeps answering", async () => {
  const controls = "\u0001\u001b[2J\u202e";
  await clipboardPaste(page, "#check-input", "branchlet://run/570?args=" + controls.repeat(800000));
  expectIncludes(await textOf(page, "#check-pasted"), "A pasted text of 4,800,025 characters is checked in full", "notice");
  let text = await textOf(page, "#check-results");
  expectIncludes(text, "Refused", "verdict");
  expectIncludes(text, "this link is 14,400,025 characters long", "length read by the browser");
  // 1.8 million characters, under 2 MiB: a browser opens it, but no
  // system hands it to Branchlet.
  await clipboardPaste(page, "#check-input", "branchlet://run/570?args=-x " + "y".repeat(1800000));
  text = await textOf(page, "#check-results");
  expectIncludes(text, "This link is 1,800,030 characters long once the browser hands it over. Neither Windows", "the systems' limit");
  // 30,000 characters, under the limit of Windows' command line, with a
  // blank the browser escapes (so both readings are shown, cut);
  // arguments the box can show in full once cut to 512 bytes.
  const underTheLimit = "branchlet://run/570?args=-x " + "y".repeat(30000);
  await clipboardPaste(page, "#check-input", underTheLimit);
  text = await textOf(page, "#check-results");
  expectIncludes(text, "Accepted", "verdict under the limit");
  expectIncludes(text, "cuts the rest", "the cut said");
  expectIncludes(text, "more characters, not shown", "cut display");
  const argsShown = await page.$eval("#check-results dl.fields dd:nth-of-type(3)", (n) => n.textContent);
  expectEqual(argsShown, nativeCheck(new URL(underTheLimit).href).text.argsShown, "arguments as the box shows them");
  await typeInto(page, "#check-input", "branchlet://570");
  expectIncludes(await textOf(page, "#check-results"), "Accepted", "still answering");
  expectEqual(await visible(page, "#check-pasted"), false, "notice gone");
});

await check("checker: one line per link, each shown by the display rule", async () => {
  await page.$eval("#check-lines", (n) => (n.checked = true));
  await paste(page, "#check-input", "branchlet://run/570?branch=be\u202eta\nbranchlet://run/570/../730\u200b");
  const lines = await page.$$eval("#check-results .checked-link", (n) => n.map((p) => p.textContent));
  expectEqual(lines, [shownLink("branchlet://run/570?branch=be\u202eta"), shownLink("branchlet://run/570/../730\u200b")], "links shown");
  if (/[\u202e\u200b]/.test(await contentOf(page, "#check-results"))) throw new Error("a bidi or invisible character shown raw");
  await page.$eval("#check-lines", (n) => (n.checked = false));
});

// What Branchlet drops or cuts is said where the result is shown, in the
// checker and on the landing page alike; the note under the landing
// button says whether Branchlet asks again, as the plan does.
await check("checker and landing: a cut at 512 bytes and a field left out are said, and the note under the button follows the plan", async () => {
  const rows = [
    ["branchlet://run/570?args=" + "a".repeat(600), ["cuts the rest"], "asks again before it switches or launches anything"],
    ["branchlet://run/570?branch=beta&args=a;b", ["The link's args field is left out: Branchlet skips a field that holds a ';'"],
      "asks again before it switches the branch; if the game is already on it, it starts at once"],
    // Firefox hands these over as written; Chromium escapes the '%', so the
    // button stays off and there is no note.
    ["branchlet://run/570?branch=be%zzta&args=-x", ["The link's branch field is left out: Branchlet skips a field that holds a '%' not followed by two hexadecimal digits"], null],
    ["branchlet://run/570?args=-x&args=%zz", [], null],
    ["branchlet://run/570", [], "starts the game at once, without asking again"],
  ];
  await page.$eval("#check-lines", (n) => (n.checked = false));
  for (const [link, said, note] of rows) {
    await paste(page, "#check-input", link);
    const checked = await textOf(page, "#check-results");
    for (const sentence of said) expectIncludes(checked, sentence, "checker, " + link.slice(0, 60));
    if (said.length === 0 && /left out|cuts the rest/.test(checked)) throw new Error("a drop said for " + link);
    const landing = await openPage(hostURL + "#" + encodeURIComponent(link));
    const shown = await textOf(landing, "#landing-result");
    for (const sentence of said) expectIncludes(shown, sentence, "landing, " + link.slice(0, 60));
    if (note === null) {
      expectEqual([await visible(landing, "#landing-open-note"), await visible(landing, "#landing-off")], [false, true], "no note, and why the button is off");
    } else {
      const written = await textOf(landing, "#landing-open-note");
      expectIncludes(written, note, "the note for " + link.slice(0, 60));
      if (note.includes("without asking") && written.includes("asks again")) throw new Error("the note says it asks again");
    }
    await landing.close();
  }
  const kept = nativeCheck(rows[0][0]).text.argsShown;
  await paste(page, "#check-input", rows[0][0]);
  expectEqual(await page.$eval("#check-results dl.fields dd:nth-of-type(3)", (n) => n.textContent), kept, "what is kept of the arguments");
});

await check("screen readers: one short summary announced once input pauses, never the whole result", async () => {
  expectEqual(await page.$eval("#check-results", (n) => n.getAttribute("aria-live")), null, "results not live");
  const announced = await page.evaluate(async () => {
    const summary = document.getElementById("check-summary");
    const input = document.getElementById("check-input");
    const heard = [];
    new MutationObserver(() => heard.push(summary.textContent)).observe(summary, { childList: true, characterData: true, subtree: true });
    const link = "branchlet://run/570?branch=beta&args=-novid";
    for (let i = 1; i <= link.length; i++) {
      input.value = link.slice(0, i);
      input.dispatchEvent(new Event("input", { bubbles: true }));
    }
    await new Promise((done) => setTimeout(done, 1500));
    // The same verdict again is not announced again.
    document.getElementById("check-lines").click();
    await new Promise((done) => setTimeout(done, 1500));
    document.getElementById("check-lines").click();
    return { heard, live: summary.getAttribute("aria-live"), boxes: summary.querySelectorAll(".box").length };
  });
  expectEqual(announced.heard, ["Accepted: App 570, branch beta, with launch arguments."], "announcements");
  expectEqual(announced.live, "polite", "summary is live");
});

await check("builder: fields give the link, both snippets, and from a file the chat address asks for the host", async () => {
  await typeInto(page, "#build-appid", "570");
  await typeInto(page, "#build-branch", "beta");
  await typeInto(page, "#build-args", "-novid +connect 1.2.3.4 & \"x\"");
  await typeInto(page, "#build-text", "Play <beta>");
  const link = "branchlet://run/570?branch=beta&args=-novid+%2Bconnect+1.2.3.4+%26+%22x%22";
  expectEqual(await textOf(page, "#build-link"), link, "link");
  expectEqual(await textOf(page, "#build-html"), '<a href="branchlet://run/570?branch=beta&amp;args=-novid+%2Bconnect+1.2.3.4+%26+%22x%22">Play &lt;beta&gt;</a>', "snippet");
  expectIncludes(await textOf(page, "#build-chat"), "Type the address where this page will be hosted", "chat address asked for");
  if ((await contentOf(page, "#builder")).includes("example.org")) throw new Error("an invented host address");
  expectEqual(await page.$eval('button[data-copy="build-chat"]', (b) => b.disabled), true, "chat copy off");
  expectEqual(await page.$eval('button[data-copy="build-link"]', (b) => b.disabled), false, "link copy on");
  await typeInto(page, "#build-page", "https://example.org/play.html");
  const fragment = "branchlet://run/570?branch=beta&args=%2Dnovid+%2Bconnect+1%2E2%2E3%2E4+%26+%22x%22";
  expectEqual(await textOf(page, "#build-chat"), "https://example.org/play.html#" + fragment, "chat address");
  expectEqual(await textOf(page, "#build-landing-html"), '<a href="https://example.org/play.html#' + fragment.replace(/&/g, "&amp;") + '">Play &lt;beta&gt;</a>', "landing snippet");
  const result = await textOf(page, "#build-result");
  expectIncludes(result, "Accepted", "verdict");
  expectIncludes(result, "steam://run/570//-novid%20+connect%201.2.3.4%20&%20%22x%22/", "launch link");
  expectEqual(await shownRecord(page, "#build-result"), expectedRecord(link), "result");
});

await check("builder: the copy buttons copy exactly what they show", async () => {
  await page.evaluate(() => {
    window.copied = [];
    navigator.clipboard.writeText = async (text) => void window.copied.push(text);
  });
  for (const id of ["build-link", "build-html", "build-landing-html", "build-chat"]) await page.click(`button[data-copy="${id}"]`);
  await until(() => page.evaluate(() => window.copied.length === 4), "four copies");
  expectEqual(await page.evaluate(() => window.copied), await page.$$eval(".copyrow code", (n) => n.map((c) => c.textContent)), "copied texts");
  expectEqual(await textOf(page, "#copy-status"), "Copied.", "status");
});

await check("builder: the fields stay in the page's address, and that address builds the same link again", async () => {
  await until(() => page.evaluate(() => location.search.includes("appid=570")), "fields in the address");
  const address = await page.evaluate(() => location.href);
  const again = await openPage(address);
  for (const id of ["build-appid", "build-branch", "build-args", "build-text", "build-page"]) {
    expectEqual(await again.$eval("#" + id, (n) => n.value), await page.$eval("#" + id, (n) => n.value), id);
  }
  expectEqual(await textOf(again, "#build-chat"), await textOf(page, "#build-chat"), "chat address");
  await again.close();
});

await check("builder: preview opens the landing mode with the same result; it links back to the builder, filled in", async () => {
  const record = await shownRecord(page, "#build-result");
  await page.click("#build-preview");
  await until(() => visible(page, "#landing"), "landing mode");
  expectEqual(await shownRecord(page, "#landing-result"), record, "landing result");
  for (const id of ["build-appid", "build-branch", "build-args"]) await page.$eval("#" + id, (n) => (n.value = ""));
  await page.click("#landing-edit");
  expectEqual(await visible(page, "#builder"), true, "builder back");
  expectEqual(await page.$eval("#build-appid", (n) => n.value), "570", "AppID");
  expectEqual(await page.$eval("#build-branch", (n) => n.value), "beta", "branch");
  expectEqual(await page.$eval("#build-args", (n) => n.value), "-novid +connect 1.2.3.4 & \"x\"", "arguments");
  expectEqual(await shownRecord(page, "#build-result"), record, "built again");
  expectEqual(page.navigations.length, 0, "navigations");
});

// A field is refused on its own, and nothing can be copied; what the
// result shows is still what Branchlet would make of the link.
await check("builder: an AppID or a branch outside its rule is refused field by field, with every copy button off", async () => {
  const rows = [
    ["appid", "570/../730", "", "build-appid"],
    ["appid", "570?branch=x", "", "build-appid"],
    ["appid", "12345678901", "", "build-appid"],
    ["appid", "\uff15\uff17\uff10", "", "build-appid"],
    ["branch", "570", "beta two", "build-branch"],
    ["branch", "570", "a/../b", "build-branch"],
    ["branch", "570", "be\u202eta", "build-branch"],
    ["branch", "570", "x".repeat(65), "build-branch"],
  ];
  await paste(page, "#build-args", "");
  for (const [, appID, branch, field] of rows) {
    await paste(page, "#build-appid", appID);
    await paste(page, "#build-branch", branch);
    const error = await textOf(page, "#" + field + "-error");
    expectIncludes(error, "Refused", field + " " + appID + " " + branch);
    expectIncludes(error, shownLink(field === "build-appid" ? appID : branch), "field shown by the display rule");
    expectEqual(await page.$eval("#" + field, (n) => n.getAttribute("aria-invalid")), "true", "aria-invalid");
    expectEqual(await page.$$eval("button.copy", (b) => b.map((x) => x.disabled)), [true, true, true, true], "copy buttons for " + appID + " " + branch);
    expectEqual(await visible(page, "#build-preview"), false, "preview offered");
    expectEqual(await visible(page, "#build-refused"), true, "refusal note");
  }
  await paste(page, "#build-appid", "570");
  await paste(page, "#build-branch", "beta");
  await paste(page, "#build-page", "https://example.org/play.html");
  expectEqual(await visible(page, "#build-appid-error"), false, "AppID error gone");
  expectEqual(await page.$$eval("button.copy", (b) => b.map((x) => x.disabled)), [false, false, false, false], "copy buttons back");
});

await check("builder: arguments over 512 bytes are cut, and the warning shows what Branchlet keeps", async () => {
  // 612 bytes: the cut falls inside a two-byte character, and what is kept
  // fits in the question.
  const args = "a".repeat(511) + "\u00e9" + "b".repeat(99);
  await paste(page, "#build-args", args);
  const link = await page.evaluate(() => document.querySelector('button[data-copy="build-link"]').disabled ? null : document.getElementById("build-link").textContent);
  const kept = nativeCheck(link).text.argsShown;
  expectIncludes(await textOf(page, "#build-args-warning"), "keeps only the beginning of these arguments", "warning");
  expectEqual(await page.$eval("#build-args-warning code", (n) => n.textContent), kept, "kept arguments");
  await paste(page, "#build-args", "x".repeat(512));
  expectEqual(await visible(page, "#build-args-warning"), false, "no warning at 512 bytes");
  await paste(page, "#build-args", "");
});

await check("keyboard: every control is reached with Tab and shows its focus", async () => {
  await page.$eval("#check-input", (n) => n.blur());
  const reached = new Set();
  for (let i = 0; i < 40; i++) {
    await page.keyboard.press("Tab");
    const info = await page.evaluate(() => {
      const node = document.activeElement;
      if (node === document.body) return { id: "BODY", outline: "wrapped" };
      const style = getComputedStyle(node);
      return { id: node.id || node.dataset.copy || node.tagName, outline: style.outlineStyle + " " + style.outlineWidth };
    });
    if (info.id === "BODY") continue;
    if (info.outline.startsWith("none")) throw new Error(info.id + " has no visible focus");
    reached.add(info.id);
  }
  for (const id of ["check-input", "check-lines", "build-appid", "build-branch", "build-args", "build-link", "build-preview"]) {
    if (!reached.has(id)) throw new Error(id + " not reached; reached " + [...reached].join(" "));
  }
});

// WCAG's contrast ratio of each text against the background it is drawn
// on: 4.5 for body text, 3 for large text (the verdicts, the main button).
async function lowContrast(page) {
  return page.evaluate(() => {
    const rgb = (text) => text.match(/[\d.]+/g).map(Number);
    const luminance = ([r, g, b]) => {
      const channel = (v) => ((v /= 255) <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4);
      return 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b);
    };
    const background = (node) => {
      for (; node; node = node.parentElement) {
        const colour = rgb(getComputedStyle(node).backgroundColor);
        if (colour.length < 4 || colour[3] > 0) return colour;
      }
      return rgb(getComputedStyle(document.body).backgroundColor);
    };
    const low = [];
    for (const node of document.querySelectorAll("body *")) {
      if (!node.getClientRects().length || node.closest("[hidden]") || ![...node.childNodes].some((c) => c.nodeType === 3 && c.textContent.trim())) continue;
      const style = getComputedStyle(node);
      const [a, b] = [luminance(rgb(style.color)), luminance(background(node))];
      const ratio = (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05);
      const large = parseFloat(style.fontSize) >= 18.66 && Number(style.fontWeight) >= 700;
      if (ratio < (large ? 3 : 4.5)) low.push(`${node.tagName}.${node.className} ${ratio.toFixed(2)}`);
    }
    return low;
  });
}

await check("contrast: every text on the checker, builder and help reads at WCAG AA, light and dark", async () => {
  await paste(page, "#check-input", "branchlet://run/570/../730?branch=beta two");
  await paste(page, "#build-appid", "570/x");
  await paste(page, "#build-args", "x".repeat(600));
  for (const scheme of ["light", "dark"]) {
    await page.emulateMediaFeatures([{ name: "prefers-color-scheme", value: scheme }]);
    expectEqual((await lowContrast(page)).join(", "), "", scheme + ": texts below their contrast");
  }
  expectEqual(await page.evaluate(() => getComputedStyle(document.body).backgroundColor), "rgb(21, 23, 27)", "dark background");
  await page.emulateMediaFeatures([{ name: "prefers-color-scheme", value: "light" }]);
  await paste(page, "#build-appid", "570");
  await paste(page, "#build-args", "");
});

await check("screenshot: the checker with an accepted and a refused link", async () => {
  await page.setViewport({ width: 820, height: 900 });
  await page.$eval("#check-lines", (n) => (n.checked = true));
  await paste(page, "#check-input", "branchlet://run/570?branch=beta&args=-novid\nbranchlet://run/570?branch=beta two");
  const text = await textOf(page, "#check-results");
  expectIncludes(text, "Accepted", "first link");
  expectIncludes(text, "Refused", "second link");
  const section = await page.$("#checker");
  await section.screenshot({ path: join(outDir, "link-checker.png") });
  if (statSync(join(outDir, "link-checker.png")).size < 10000) throw new Error("screenshot too small");
});

await check("landing: a link in the fragment is shown, and opened only by the button, exactly, once it has stood a moment", async () => {
  const link = "branchlet://run/570?branch=beta&args=-novid";
  const landing = await openPage(hostURL + "#" + link, {
    viewport: phone,
    // Whether the button was off when the page became ready, before any
    // timer could run.
    beforeLoad: (p) => p.evaluateOnNewDocument(() => {
      new MutationObserver((_, observer) => {
        if (!document.body || !document.body.dataset.ready) return;
        window.offWhenReady = document.getElementById("landing-open").disabled;
        observer.disconnect();
      }).observe(document, { subtree: true, attributes: true, attributeFilter: ["data-ready"] });
    }),
  });
  expectEqual(await landing.evaluate(() => window.offWhenReady), true, "button off at first");
  expectEqual(await visible(landing, "#landing"), true, "landing shown");
  expectEqual(await visible(landing, "#checker"), false, "checker hidden");
  expectEqual(await textOf(landing, "#landing-link"), link, "link shown");
  expectEqual(await landing.$$eval("#landing-result .reading", (n) => n.length), 0, "no second reading");
  expectIncludes(await textOf(landing, "#landing-open-note"), "asks again before it switches or launches anything", "the note");
  const text = await textOf(landing, "#landing-result");
  expectIncludes(text, "Accepted", "verdict");
  expectIncludes(text, "Switch App 570 from '<current branch>' to branch 'beta' and launch?", "question");
  expectEqual((await lowContrast(landing)).join(", "), "", "landing texts below their contrast");
  await armed(landing);
  expectEqual(landing.navigations.length, 0, "navigations before the click");
  await landing.click("#landing-open");
  await until(() => landing.navigations.length > 0, "the navigation");
  expectEqual(landing.navigations.join(" "), link, "navigation requested");
  expectEqual(landing.url(), hostURL + "#" + link, "the page stays");
  landing.navigations.length = 0;
  await landing.focus("#landing-open");
  await landing.keyboard.press("Enter");
  await until(() => landing.navigations.length > 0, "the navigation by keyboard");
  expectEqual(landing.navigations.join(" "), link, "navigation by keyboard");
  landing.navigations.length = 0;
  await landing.click('header a[href="#help"]');
  await until(() => landing.evaluate(() => location.hash === "#help"), "the page's own anchor");
  expectEqual(await visible(landing, "#landing"), true, "landing kept after the page's own anchor");
  await landing.click("#landing-to-checker");
  await until(() => visible(landing, "#checker"), "checker after leaving the landing");
  expectEqual(await visible(landing, "#landing"), false, "landing left");
  expectEqual(await settledNavigations(landing), [], "navigations when leaving");
  await landing.close();
});

await check("landing: the title names the game and what the link does", async () => {
  for (const [fragment, title] of [
    ["branchlet://run/570?branch=beta", "App 570: switch to branch 'beta' and launch · Branchlet link"],
    ["branchlet://570?branch=default&args=-x", "App 570: switch to branch 'public' and launch · Branchlet link"],
    ["branchlet://440?args=-x", "App 440: launch with arguments · Branchlet link"],
    ["branchlet://run/730", "App 730: launch · Branchlet link"],
    ["branchlet://run/abc", "A refused Branchlet link · Branchlet links: check, build, open"],
  ]) {
    await page.evaluate((f) => (location.hash = f), fragment);
    await until(() => page.evaluate((t) => document.title === t, title), "title " + title, 5000);
  }
  await page.evaluate(() => (location.hash = ""));
  await until(() => page.evaluate(() => document.title === "Branchlet links: check, build, open"), "the page's own title", 5000);
});

await check("landing: a player on Linux is told how to get Branchlet for Linux, on a phone the button stays off and says so", async () => {
  for (const [agent, viewport, told, arms] of [
    [null, desktop, "./branchlet --install", true],
    ["windows", desktop, null, true],
    ["phone", phone, "the button cannot start anything, so it stays off", false],
  ]) {
    const what = agent || "this Linux browser";
    const landing = await openPage(pageURL + "#branchlet://run/570", { agent, viewport });
    expectEqual(await visible(landing, "#landing-platform"), told !== null, what + ": notice");
    if (told) expectIncludes(await textOf(landing, "#landing-platform"), told, what + ": notice");
    if (arms) await armed(landing);
    else await pastArmDelay(landing);
    expectEqual(await landing.$eval("#landing-open", (b) => !b.disabled), arms, what + ": button on");
    await landing.close();
  }
});

await check("landing: a fragment that is no valid link is refused and its button stays off", async () => {
  for (const [fragment, message] of [
    ["branchlet://run/abc", 'invalid Steam AppID "abc"'],
    ["steam://run/570", 'unsupported URI scheme "steam" (expected branchlet://)'],
    ["hello", null],
  ]) {
    const landing = await openPage(hostURL + "#" + fragment, { viewport: phone });
    expectIncludes(await textOf(landing, "#landing-result"), "Refused", fragment);
    if (message) expectEqual(await landing.$eval("#landing-result .box pre", (n) => n.textContent), message, fragment);
    else expectIncludes(await textOf(landing, "#landing-result"), "cannot read this text as a link", fragment);
    await pastArmDelay(landing);
    expectEqual(await landing.$eval("#landing-open", (b) => b.disabled), true, fragment + ": button off");
    await landing.click("#landing-open");
    await landing.focus("#landing-open");
    await landing.keyboard.press("Enter");
    expectEqual(await settledNavigations(landing), [], fragment + ": navigations");
    await landing.close();
  }
});

// Hostile links in the fragment: the page shows the result of the text the
// browser will hand over, and the button asks for exactly that text. Each
// row: the fragment, and what a browser makes of the link (null: nothing).
const hostileRows = [
  ["dot segments", "branchlet://run/570/../730", "branchlet://run/730"],
  ["dot segments under a branch, with arguments", "branchlet://run/570/beta/../../730?args=-console", "branchlet://run/730?args=-console"],
  ["dot segments as %2e", "branchlet://run/570/%2e%2e/730", "branchlet://run/730"],
  ["dot segments as %2E%2e with a branch", "branchlet://run/570/%2E%2e/730?branch=beta", "branchlet://run/730?branch=beta"],
  ["mixed .%2E", "branchlet://run/570/beta/.%2E/main", "branchlet://run/570/main"],
  ["a single dot", "branchlet://run/570/./beta", "branchlet://run/570/beta"],
  ["a branch climbed out of", "branchlet://570/beta/..", "branchlet://570/"],
  ["the whole link escaped", encodeURIComponent("branchlet://run/570/../730?args=-x"), "branchlet://run/730?args=-x"],
  ["the whole link escaped, %2e escaped again", "branchlet%3A%2F%2Frun%2F570%2F%252e%252e%2F730", "branchlet://run/730"],
  ["tab and line feed inside an escaped link", "branchlet%3A%2F%2Frun%2F570%3Fbranch%3Dbe%09ta%0A%26args%3D-x", "branchlet://run/570?branch=beta&args=-x"],
  ["tab in the address", "branchlet://run/570?args=a\tb", "branchlet://run/570?args=ab"],
  ["a blank", "branchlet://run/570?args=-novid -console", "branchlet://run/570?args=-novid%20-console"],
  ["right-to-left override in the arguments", "branchlet://run/570?args=%E2%80%AEexe.gpj", "branchlet://run/570?args=%E2%80%AEexe.gpj"],
  ["raw right-to-left override in an escaped link", encodeURIComponent("branchlet://run/570?branch=beta&args=\u202e-x"), "branchlet://run/570?branch=beta&args=%E2%80%AE-x"],
  ["zero-width space in the AppID", "branchlet://run/5%E2%80%8B70", "branchlet://run/5%E2%80%8B70"],
  ["zero-width space in the host", encodeURIComponent("branchlet://r\u200bun/570"), "branchlet://r%E2%80%8Bun/570"],
  ["Cyrillic e in the branch", "branchlet://run/570?branch=b%D0%B5ta", "branchlet://run/570?branch=b%D0%B5ta"],
  ["NUL in an escaped link", encodeURIComponent("branchlet://run/570?args=a\u0000b"), "branchlet://run/570?args=a%00b"],
  ["capital scheme", "BRANCHLET://RUN/570?branch=beta", "branchlet://RUN/570?branch=beta"],
  ["user information", "branchlet://user:pw@570/beta", "branchlet://user:pw@570/beta"],
  ["a fragment inside", "branchlet://run/570?branch=beta#x", "branchlet://run/570?branch=beta#x"],
  ["no host", "branchlet:run/570", "branchlet:run/570"],
  ["a backslash in the host", "branchlet://run\\570", null],
  ["blank in the host", encodeURIComponent("branchlet://ru n/570"), null],
];

// The link as the landing mode reads it from a fragment.
const fragmentText = (fragment) => (/^[A-Za-z][A-Za-z0-9+.-]*%3A/i.test(fragment) ? decodeURIComponent(fragment) : fragment);
// What the page says each engine hands over for a browser's reading, from
// the module: the distinct texts, Chromium's first.
const handedTexts = async (page, reading, written) => {
  const handed = await page.evaluate((text, link) => window.branchletChecker.handOver(text, link), reading, written);
  return [...new Set([handed.chromium, handed.firefox])];
};

await check("landing: for hostile links the page judges each text the browsers hand over, and the button opens only a link they all keep", async () => {
  const problems = [];
  const runRow = async ([name, fragment, reading]) => {
    const landing = await openPage(hostURL + "#" + fragment, { viewport: phone });
    try {
      // The address bar's own reading drops a tab and escapes a blank.
      const written = fragmentText(await landing.evaluate(() => location.hash.slice(1)));
      const shown = await shownRecords(landing, "#landing-result");
      const link = await contentOf(landing, "#landing-link");
      const texts = await landing.$$eval("#landing-result .reading dd", (n) => n.map((d) => d.textContent));
      if (/[\u0000-\u001f\u007f-\u009f\u200b-\u200f\u202a-\u202e\u2066-\u2069]/.test(link + texts.join(""))) throw new Error("raw invisible or bidi character in " + show(link));
      expectEqual(link, shownLink(written), "the link as written");
      let opens = null;
      if (reading === null) {
        expectEqual(shown, [{ verdict: "Refused", boxes: [] }], "result");
      } else {
        const handed = await handedTexts(landing, reading, written);
        expectEqual(shown, handed.map(expectedRecord), "what the page showed against the native result of each text handed over");
        if (handed.length === 1 && handed[0] === written) {
          expectEqual(texts, [], "no other text shown");
          if (shown[0].verdict === "Accepted") opens = written;
        } else {
          expectEqual(texts, [written, ...handed].map(shownLink), "the link as written and each text handed over");
          const why = await textOf(landing, "#landing-off");
          expectIncludes(why, "The button stays off: browsers hand Branchlet another text", "the sentence why");
          // The sentence above the button names what changes.
          if (name === "dot segments") expectIncludes(why, "As written it reads as App 570 on branch '..', but a click hands Branchlet App 730.", "the change");
        }
      }
      if (opens !== null) {
        await armed(landing);
        await landing.click("#landing-open");
        await until(() => landing.navigations.length > 0, "the navigation");
      } else {
        await pastArmDelay(landing);
        expectEqual(await landing.$eval("#landing-open", (b) => b.disabled), true, "button off");
        await landing.click("#landing-open");
      }
      expectEqual([...new Set(await settledNavigations(landing))], opens === null ? [] : [opens], "navigations");
      return null;
    } catch (error) {
      return name + ": " + error.message;
    } finally {
      await landing.close();
    }
  };
  for (let i = 0; i < hostileRows.length; i += 6) {
    for (const problem of await Promise.all(hostileRows.slice(i, i + 6).map(runRow))) if (problem) problems.push(problem);
  }
  if (problems.length) throw new Error(problems.length + " rows:\n" + problems.join("\n"));
  // The checker reads each link as the landing mode does.
  await page.$eval("#check-lines", (n) => (n.checked = false));
  for (const [name, fragment, reading] of hostileRows) {
    await paste(page, "#check-input", fragmentText(fragment));
    const shown = await shownRecords(page, "#check-results > div");
    expectEqual(shown, reading === null ? [{ verdict: "Refused", boxes: [] }] : (await handedTexts(page, reading, fragmentText(fragment))).map(expectedRecord), "checker, " + name);
  }
});

// What the browsers really hand the system, against what the page said
// they would: each link opened from a page of the test origin (allowed to
// open branchlet:// links, as after "Always allow") and captured on its way
// out; the native parser's result of the captured text against the result
// the page showed for that engine. One row for each class of character the
// hand-over treats apart, and the links of the bad-input list.
const captureRows = [
  ["letters, digits, the punctuation every engine keeps, and escapes", "branchlet://run/570/beta?args=-novid+%2Bconnect+1.2.3.4!$()*,:@[]~_%C3%BC"],
  ["a bad escape in the arguments", "branchlet://run/570?args=%zz"],
  ["a bad escape in the branch", "branchlet://run/570?branch=be%ta"],
  ["a % at the end", "branchlet://run/570?branch=beta&args=-novid+100%"],
  ["a % with one hex digit", "branchlet://run/570?args=-x%4"],
  ["a bad escape in the fragment", "branchlet://run/570#%zz"],
  ["a backtick", "branchlet://run/570?args=a`b"],
  ["braces", "branchlet://run/570?args={x}"],
  ["a bar and a caret", "branchlet://run/570?args=a|b^c"],
  ["a backslash", "branchlet://run/570?args=a\\b"],
  ["an apostrophe in the query", "branchlet://run/570?args=it's"],
  ["an apostrophe in the path", "branchlet://run/570/it's"],
  ["a quote, angle brackets and a blank", 'branchlet://run/570?args="<a> b"'],
  ["characters outside ASCII", "branchlet://run/570?args=\u00fcber\u202e"],
  ["a semicolon drops the field", "branchlet://run/570?branch=beta&args=a;b"],
  ["dot segments", "branchlet://run/570/../730"],
  ["past the limit of Windows' command line", "branchlet://run/570?x=" + "a".repeat(33000)],
];
served.set("/open.html", `<!doctype html><title>opener</title><link rel="icon" href="data:,"><button id="open">open</button>
<script>document.getElementById("open").onclick = () => { location.href = decodeURIComponent(location.hash.slice(1)); };</script>`);
const openerURL = hostURL.replace(/[^/]*$/, "open.html");
allowedBases.add(openerURL);

// Firefox ESR, driven over WebDriver BiDi, hands external links to GIO,
// which starts the desktop entry that the private XDG home names as the
// handler of branchlet://.
const firefoxCapture = capturer("firefox");
async function launchFirefox() {
  const home = join(captureRoot, "xdg");
  mkdirSync(join(home, "config"), { recursive: true });
  mkdirSync(join(home, "data", "applications"), { recursive: true });
  writeFileSync(join(home, "data", "applications", "branchlet-capture.desktop"),
    `[Desktop Entry]\nType=Application\nName=Capture\nExec=${firefoxCapture.script} %u\nMimeType=x-scheme-handler/branchlet;\nNoDisplay=true\n`);
  writeFileSync(join(home, "config", "mimeapps.list"), "[Default Applications]\nx-scheme-handler/branchlet=branchlet-capture.desktop\n");
  return puppeteer.launch({
    browser: "firefox",
    executablePath: findProgram("FIREFOX", "firefox-esr"),
    headless: true,
    env: { ...process.env, XDG_CONFIG_HOME: join(home, "config"), XDG_DATA_HOME: join(home, "data") },
    // The scheme is handed to the system's handler without Firefox's
    // prompt, as after "Always allow".
    extraPrefsFirefox: {
      "network.protocol-handler.external.branchlet": true,
      "network.protocol-handler.warn-external.branchlet": false,
      "network.protocol-handler.expose.branchlet": false,
      "security.external_protocol_requires_permission": false,
    },
  });
}

// Opens `link` from the opener page in `on` (a browser) and returns what
// the system was handed.
async function handedBy(on, capture, link) {
  const opener = await on.newPage();
  try {
    await opener.goto(openerURL + "#" + encodeURIComponent(link));
    const before = captured(capture).length;
    await opener.click("#open");
    return await nextCapture(capture, before, "the hand-over of " + link.slice(0, 80));
  } finally {
    await opener.close();
  }
}

// The texts the landing page says each engine hands over, by engine.
const claimedTexts = (landing) =>
  landing.$$eval("#landing-result .reading dt", (terms) => terms.slice(1).map((t) => [t.textContent, t.nextElementSibling.textContent]));

await check("hand-over: what Chromium and Firefox really hand the system is what the page showed and judged", async () => {
  const firefox = await launchFirefox();
  const problems = [];
  try {
    for (const [name, link] of captureRows) {
      const landing = await openPage(hostURL + "#" + encodeURIComponent(link), { viewport: phone });
      try {
        const chromium = await handedBy(browser, chromiumCapture, link);
        const gecko = await handedBy(firefox, firefoxCapture, link);
        const records = await shownRecords(landing, "#landing-result");
        const claims = await claimedTexts(landing);
        const limit = await landing.$eval("#landing-result", (n) => n.textContent.includes("never reaches Branchlet"));
        if (limit) {
          if (!(Math.max(chromium.length, gecko.length) > 32502)) throw new Error("the limit for a link of " + chromium.length);
          expectEqual(records, [{ verdict: "Refused", boxes: [] }], "refused for its length");
        } else if (chromium === link && gecko === link) {
          expectEqual(claims, [], "no other text claimed");
          expectEqual(records, [expectedRecord(link)], "the result");
          if (records[0].verdict === "Accepted") {
            await armed(landing);
            const before = captured(chromiumCapture).length;
            await landing.click("#landing-open");
            expectEqual(await nextCapture(chromiumCapture, before, "the button's hand-over"), link, "what the button handed over");
          }
        } else {
          const byEngine = (engine) => claims.find(([term]) => term.includes(engine));
          const texts = [...new Set([chromium, gecko])];
          expectEqual(claims.map(([, text]) => text), texts.map(shownLink), "the texts claimed");
          expectEqual(byEngine("Chromium")[1], shownLink(chromium), "Chromium's text");
          expectEqual(byEngine("Firefox")[1], shownLink(gecko), "Firefox's text");
          expectEqual(records, texts.map(expectedRecord), "each text's result against the native result of what was handed over");
          await pastArmDelay(landing);
          expectEqual(await landing.$eval("#landing-open", (b) => b.disabled), true, "button off");
        }
      } catch (error) {
        problems.push(name + ": " + error.message);
      } finally {
        await landing.close();
      }
    }
  } finally {
    await firefox.close();
  }
  if (problems.length) throw new Error(problems.length + " rows:\n" + problems.join("\n"));
});

// A page opened in advance and raised under the player's click: it was
// seen a moment, hidden behind another tab for longer than the delay, then
// brought to the front and clicked at once. The click opens nothing; the
// button arms once the page has been seen the whole delay again.
await check("landing: a pop-under (seen a moment, hidden 2.5 s, raised and clicked at once) opens nothing", async () => {
  const link = "branchlet://run/570?branch=beta";
  const under = await openPage(hostURL + "#" + link, { seen: false });
  try {
    // The page notes when it was last shown and when a click came.
    await under.evaluate(() => {
      document.addEventListener("visibilitychange", () => (window.shownAt = performance.now()));
      document.addEventListener("pointerdown", () => (window.clickedAt = performance.now()), true);
    });
    for (let attempt = 0; ; attempt++) {
      await under.bringToFront();
      await until(() => under.evaluate(() => document.visibilityState === "visible" && document.hasFocus()), "the page seen");
      const cover = await browser.newPage();
      await cover.bringToFront();
      await until(() => under.evaluate(() => document.visibilityState === "hidden"), "the page hidden");
      await sleep(2500);
      await under.bringToFront();
      await under.click("#landing-open");
      const gap = await under.evaluate(() => window.clickedAt - window.shownAt);
      await cover.close();
      // On a machine so busy that the click came a whole delay after the
      // page was raised, the sequence was no pop-under: run it again.
      if (gap < 800 || attempt === 5) {
        if (gap >= 800) throw new Error("the click never came at once: " + gap + " ms");
        break;
      }
    }
    expectEqual(await settledNavigations(under), [], "navigations of the click at once");
    await armed(under);
    await under.click("#landing-open");
    await until(() => under.navigations.length > 0, "the navigation once armed");
    expectEqual(under.navigations, [link], "the link, once the page has been seen");
  } finally {
    await under.close();
  }
});

await check("landing: a swapped fragment is shown, and the button opens nothing until it has stood a moment", async () => {
  const landing = await openPage(hostURL + "#branchlet://run/570?branch=beta");
  await armed(landing);
  // Swapped and clicked in one go: the click opens nothing.
  await landing.evaluate(() => {
    location.hash = "branchlet://run/730";
    document.getElementById("landing-open").click();
  });
  // Clicked right after the page showed the new link, and half a second
  // later: a timer due then runs before one due later, however loaded the
  // machine.
  const offAfterSwap = await landing.evaluate(() => new Promise((done) => {
    addEventListener("hashchange", () => {
      const button = document.getElementById("landing-open");
      button.click();
      const atOnce = button.disabled;
      setTimeout(() => {
        button.click();
        done([atOnce, button.disabled]);
      }, 500);
    }, { once: true });
    location.hash = "branchlet://run/440";
  }));
  expectEqual(offAfterSwap, [true, true], "button off after the swap, at once and half a second later");
  expectEqual(await textOf(landing, "#landing-link"), "branchlet://run/440", "the new link shown");
  expectEqual(await settledNavigations(landing), [], "navigations after the swaps");
  await armed(landing);
  await landing.click("#landing-open");
  await until(() => landing.navigations.length > 0, "the navigation");
  expectEqual(landing.navigations.join(" "), "branchlet://run/440", "the link on show, once armed");
  await landing.close();
});

framerRoutes.set("/framer.html", `<!doctype html><title>framer</title><link rel="icon" href="data:,"><iframe id="f" width="900" height="700"
  src="${hostURL}#branchlet://run/570?branch=beta"></iframe>`);
const framerPage = async () => {
  const p = await browser.newPage();
  await p.setRequestInterception(true);
  p.on("request", (request) => (allowedBases.has(request.url().split(/[?#]/)[0]) ? request.continue() : (foreignRequests.push(request.url()), request.abort())));
  const cdp = await p.createCDPSession();
  await cdp.send("Page.enable");
  p.navigations = [];
  cdp.on("Page.frameRequestedNavigation", (event) => p.navigations.push(event.url));
  await p.goto(framerURL);
  return p;
};

await check("landing: framed by another site, the button stays off whatever the framing page does, says why, and links to the page on its own", async () => {
  const p = await framerPage();
  const inner = () => p.frames().find((f) => f.url().startsWith(hostURL));
  await until(inner, "the frame");
  const frame = inner();
  await frame.waitForSelector("body[data-ready=true]", { timeout: 20000 });
  expectEqual(await frame.$eval("#landing-framed", (n) => !n.hidden), true, "the sentence why");
  expectIncludes(await frame.$eval("#landing-framed", (n) => n.textContent), "shown inside another page", "the sentence");
  expectEqual(await frame.$eval("#landing-alone", (a) => [a.href, a.target]), [hostURL + "#branchlet://run/570?branch=beta", "_blank"], "the link to the page on its own");
  await pastArmDelay(frame);
  expectEqual(await frame.$eval("#landing-open", (b) => b.disabled), true, "button off");
  // The framing page swaps the fragment; the player clicks.
  await p.evaluate((url) => (document.getElementById("f").src = url), hostURL + "#branchlet://run/730");
  await until(() => frame.evaluate(() => location.hash === "#branchlet://run/730"), "the swap");
  await until(() => frame.$eval("#landing-link", (n) => n.textContent === "branchlet://run/730"), "the new link shown");
  await pastArmDelay(frame);
  expectEqual(await frame.$eval("#landing-open", (b) => b.disabled), true, "button off after the swap");
  expectEqual(await frame.$eval("#landing-alone", (a) => a.href), hostURL + "#branchlet://run/730", "the link to the page on its own");
  // A disabled button takes no click: whatever the framing page or the
  // player does, the page's handler never runs.
  const clicks = await frame.evaluate(() => {
    const button = document.getElementById("landing-open");
    let count = 0;
    button.addEventListener("click", () => count++);
    button.click();
    return [count, button.disabled];
  });
  expectEqual(clicks, [0, true], "clicks taken, and the button off");
  const box = await (await frame.$("#landing-open")).boundingBox();
  await p.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
  expectEqual(await frame.$eval("#landing-open", (b) => b.disabled), true, "button off after a real click");
  await p.close();
});

// The chat address, posted in a message, goes through the renderers of
// chat services and forums: each must find the whole address, and the
// address it found must open the landing mode with the builder's result.
// Markdown renderers see it in plain text, in bold, in parentheses and
// before punctuation, and in italics where the renderer ends an autolink
// there (markdown-it takes a closing `_` into any autolinked address, so no
// address can be kept whole in its italics); plain-text linkifiers, for
// which `**` is no markup but text that goes on the address, all of that
// but the bold.
const anchorme = anchormeModule.default || anchormeModule;
const hrefsOf = (html) => [...html.matchAll(/href="([^"]*)"/g)].map((m) =>
  m[1].replace(/&quot;/g, '"').replace(/&#39;/g, "'").replace(/&lt;/g, "<").replace(/&gt;/g, ">").replace(/&amp;/g, "&"));
const markdownIt = new MarkdownIt({ linkify: true });
const remarkable = new Remarkable().use(remarkableLinkify);
const linkifyIt = new LinkifyIt();
const renderers = [
  ["marked", ["**", "_"], (message) => hrefsOf(marked.parse(message, { gfm: true }))],
  ["markdown-it", ["**"], (message) => hrefsOf(markdownIt.render(message))],
  ["remarkable", ["**", "_"], (message) => hrefsOf(remarkable.render(message))],
  ["linkify-it", [], (message) => (linkifyIt.match(message) || []).map((m) => m.url)],
  ["linkifyjs", [], (message) => linkifyjs.find(message).filter((l) => l.type === "url").map((l) => l.href)],
  ["anchorme", [], (message) => anchorme.list(message).filter((l) => l.isURL).map((l) => l.string)],
];

await check("chat: six renderers keep the chat address whole in text, bold, brackets and before punctuation, and it opens the same result", async () => {
  const hosted = await openPage(hostURL);
  const rows = [
    ["570", "beta.", ""],
    ["570", "beta_", ""],
    ["570", "beta.", "-x."],
    ["570", "1.0-", ""],
    ["570", "", "-novid."],
    ["570", "", "+connect_"],
    ["570", "beta", "-x *"],
    ["570", "", "*a*b"],
    ["570", "", "_a_ b"],
    ["570", "", "(say hi)"],
    ["570", "", "it's ~done~!"],
    ["570", "", "[a] |b| {c} ^d `e` ~f~"],
    ["570", "", "\u00fcber \u202e!"],
  ];
  const problems = [];
  for (const [appID, branch, args] of rows) {
    await paste(hosted, "#build-appid", appID);
    await paste(hosted, "#build-branch", branch);
    await paste(hosted, "#build-args", args);
    const address = await contentOf(hosted, "#build-chat");
    const what = `${branch} ${args}: ${address}`;
    expectEqual(address.startsWith(hostURL + "#branchlet://run/570"), true, what + " starts with this page's address");
    if (/[^A-Za-z0-9/?&=%+]/.test(address.slice(hostURL.length + "#branchlet://run".length))) throw new Error(what + " holds a character a renderer may take");
    const record = await shownRecord(hosted, "#build-result");
    const messages = [address, `Try this: ${address}.`, `(see ${address})`, `Join us at ${address}, now!`, `${address}!`];
    for (const [name, marks, found] of renderers) {
      for (const message of [...messages, ...marks.map((m) => m + address + m)]) {
        const hrefs = found(message);
        if (JSON.stringify(hrefs) !== JSON.stringify([address])) problems.push(`${name} in ${JSON.stringify(message)}: ${show(hrefs)}`);
      }
    }
    const landing = await openPage(address);
    expectEqual(await shownRecord(landing, "#landing-result"), record, what + " opened");
    await landing.close();
  }
  await hosted.close();
  if (problems.length) throw new Error(problems.length + " cuts:\n" + problems.join("\n"));
});

await check("help: what follows a click, and a download address set at build time, else the README", async () => {
  const help = await textOf(page, "#help");
  expectIncludes(help, "first your browser asks whether to open Branchlet", "the browser's prompt");
  expectIncludes(help, "shows a box that says what it will do", "Branchlet's box");
  // The page under test may have been built with a download address.
  const own = await page.$$eval("#download-link", (n) => n.map((a) => a.href));
  if (own.length === 0) expectIncludes(help, "the project's README", "no download address: the README");
  else if (!/^https?:\/\//.test(own[0])) throw new Error("download link " + own[0]);
  const variant = join(outDir, "branchlet-download.html");
  const builder = join(here, "..", "build-page.mjs");
  const wasm = join(dirname(pagePath), "branchlet.wasm");
  const built = spawnSync(process.execPath, [builder, "--download", "https://downloads.example.net/Branchlet.exe?v=1&x=\"", wasm, variant]);
  expectEqual(built.status, 0, "build with a download address: " + built.stderr);
  const refused = spawnSync(process.execPath, [builder, "--download", "javascript:alert(1)", wasm, join(outDir, "refused.html")]);
  expectEqual(refused.status === 0, false, "a javascript: download address refused");
  allowedBases.add(pathToFileURL(variant).href);
  const other = await openPage(pathToFileURL(variant).href + "#branchlet://run/570");
  expectEqual(await other.$eval("#download-link", (a) => a.href), "https://downloads.example.net/Branchlet.exe?v=1&x=%22", "download link");
  await other.close();
});

await check("without WebAssembly the landing mode shows the link escaped, the help, and why it cannot check", async () => {
  const link = "branchlet://run/570?branch=beta&args=\u202e-x";
  const landing = await openPage(hostURL + "#" + encodeURIComponent(link), {
    beforeLoad: (p) => p.evaluateOnNewDocument(() => delete globalThis.WebAssembly),
  });
  expectEqual(await visible(landing, "#landing"), true, "landing shown");
  const shownLinkText = await contentOf(landing, "#landing-link");
  expectEqual(shownLinkText, "branchlet://run/570?branch=beta&args=\\u{202e}-x", "escaped link");
  expectEqual(await landing.$$eval("#landing-result .reading dd", (n) => n.map((d) => d.textContent)),
    [shownLinkText, "branchlet://run/570?branch=beta&args=%E2%80%AE-x"], "the link and the browser's reading");
  const result = await textOf(landing, "#landing-result");
  expectIncludes(result, "Not checked", "verdict");
  expectIncludes(result, "cannot run the page's link checker", "why");
  expectEqual(await visible(landing, "#help"), true, "help");
  await pastArmDelay(landing);
  expectEqual(await landing.$eval("#landing-open", (b) => b.disabled), true, "button off");
  await landing.close();
});

await check("pictures: the landing mode in light and dark, on a desktop and a phone", async () => {
  const link = "branchlet://run/570?branch=beta&args=-novid+-console";
  for (const [name, viewport, agent] of [["desktop", { width: 1000, height: 1000 }, "windows"], ["phone", phone, "phone"]]) {
    for (const scheme of ["light", "dark"]) {
      const landing = await openPage(hostURL + "#" + link, { viewport, agent, dark: scheme === "dark" });
      if (agent === "windows") await armed(landing);
      expectEqual((await lowContrast(landing)).join(", "), "", `${scheme} ${name}: texts below their contrast`);
      const path = join(outDir, `landing-${scheme}-${name}.png`);
      await landing.screenshot({ path });
      if (statSync(path).size < 10000) throw new Error(path + ": picture too small");
      await landing.close();
    }
  }
});

// The shared table: each link's bytes go into the module as they are (so
// bytes a browser could never hand over are covered too), and every field
// comes back byte for byte.
const cases = readCases(readFileSync(casesPath));
const names = ["appID", "branch", "args", "launchLink", "question", "questionOnBranch"];
const answers = await page.evaluate((links) => {
  const fromBase64 = (text) => Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
  const toBase64 = (bytes) => {
    let binary = "";
    for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return btoa(binary);
  };
  return links.map((link) => {
    const result = window.branchletChecker.checkBytes(fromBase64(link));
    if (result.unavailable) return { unavailable: result.unavailable };
    const out = { accepted: result.accepted };
    for (const [name, value] of Object.entries(result.bytes)) out[name] = toBase64(value);
    return out;
  });
}, cases.map((c) => c.cells[0].toString("base64")));
for (const [index, c] of cases.entries()) {
  await check(`table line ${c.line}: ${c.name}`, async () => {
    const answer = answers[index];
    if (answer.unavailable) throw new Error(answer.unavailable);
    const expected = c.cells[1].toString();
    expectEqual(answer.accepted ? "accepted" : "refused", expected, "verdict");
    const fields = expected === "refused" ? ["message"] : names;
    fields.forEach((name, i) => {
      const want = c.cells[2 + i];
      const got = Buffer.from(answer[name], "base64");
      if (!got.equals(want)) {
        throw new Error(`${name}: got ${JSON.stringify(got.toString("latin1").slice(0, 200))}, expected ${JSON.stringify(want.toString("latin1").slice(0, 200))}`);
      }
    });
  });
}

// Time per check, as the page does it on every key press: text to UTF-8,
// into the module, the answer decoded. Many links, each checked in a batch
// (the browser's clock is coarse); the median over the links.
let measurements = null;
await check("timing: median time per check over many links", async () => {
  const links = [];
  const shortCases = cases.filter((c) => c.cells[0].length < 2000).map((c) => c.cells[0].toString());
  for (let i = 0; i < 1000; i++) {
    const base = shortCases[i % shortCases.length];
    links.push(i % 2 ? base : `branchlet://run/${100 + i}?branch=beta${i % 7}&args=-novid+-x${i}`);
  }
  measurements = await page.evaluate((links) => {
    const checker = window.branchletChecker;
    const repeat = 200;
    const perLink = (work) => {
      const times = [];
      for (const link of links) {
        const start = performance.now();
        for (let i = 0; i < repeat; i++) work(link);
        times.push(((performance.now() - start) * 1000) / repeat);
      }
      return times.sort((a, b) => a - b);
    };
    const perCheck = perLink((link) => checker.check(link));
    // What the page does on every change of a field: the browser's
    // reading, both engines' hand-over, and a check of each text.
    const perJudgement = perLink((link) => BranchletPage.judge(link));
    return {
      links: links.length,
      repeat,
      medianMicroseconds: perCheck[perCheck.length >> 1],
      p90Microseconds: perCheck[Math.floor(perCheck.length * 0.9)],
      judgementMedianMicroseconds: perJudgement[perJudgement.length >> 1],
      judgementP90Microseconds: perJudgement[Math.floor(perJudgement.length * 0.9)],
      moduleBytes: checker.moduleSize,
    };
  }, links);
  measurements.browser = await browser.version();
  if (!(measurements.medianMicroseconds > 0)) throw new Error("no time measured");
});

await check("no request left the page, and no page raised an error", async () => {
  expectEqual(foreignRequests.join(" "), "", "requests");
  expectEqual(pageErrors.join(" | "), "", "page errors");
});

await browser.close();
rmSync(captureRoot, { recursive: true, force: true });
pageServer.close();
framerServer.close();
rmSync(profile, { recursive: true, force: true });
if (measurements) {
  measurements.pageBytes = statSync(pagePath).size;
  writeFileSync(join(outDir, "measurements.json"), JSON.stringify(measurements, null, 2) + "\n");
  console.log(`module ${measurements.moduleBytes} bytes, page ${measurements.pageBytes} bytes; median ${measurements.medianMicroseconds.toFixed(2)} µs per check over ${measurements.links} links`);
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
