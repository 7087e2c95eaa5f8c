// The link page in Debian's Chromium, opened from a file with every network
// request refused: what a user sees in the checker, the builder and the
// landing mode, that the landing button asks for exactly its link (the
// navigation is intercepted, nothing is launched), and the shared table of
// links run through the WebAssembly module, byte for byte.
//   node test/browser-test.mjs <page.html> <link_cases.tsv> <out dir>
// Writes <out dir>/link-checker.png and <out dir>/measurements.json.
import { existsSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { delimiter, join, resolve } from "node:path";
import { pathToFileURL } from "node:url";
import puppeteer from "puppeteer-core";
import { readCases } from "./link-cases.mjs";

const [pagePath, casesPath, outDir] = process.argv.slice(2).map((p) => p && resolve(p));
if (!pagePath || !casesPath || !outDir) {
  console.error("usage: node test/browser-test.mjs <page.html> <link_cases.tsv> <out dir>");
  process.exit(2);
}
const pageURL = pathToFileURL(pagePath).href;

function findBrowser() {
  if (process.env.CHROMIUM) return { path: process.env.CHROMIUM, shell: /headless-shell/.test(process.env.CHROMIUM) };
  for (const name of ["chromium-headless-shell", "chromium"]) {
    for (const dir of (process.env.PATH || "").split(delimiter)) {
      const path = join(dir, name);
      if (dir && existsSync(path)) return { path, shell: name === "chromium-headless-shell" };
    }
  }
  throw new Error("neither chromium-headless-shell nor chromium is on PATH");
}

let passed = 0;
let failed = 0;
async function check(name, body) {
  try {
    await body();
    passed++;
    console.log("ok   " + name);
  } catch (error) {
    failed++;
    console.log("FAIL " + name + "\n     " + String(error && error.stack ? error.stack : error).split("\n").slice(0, 4).join("\n     "));
  }
}
function expectEqual(actual, expected, what) {
  if (actual !== expected) {
    const show = (v) => JSON.stringify(typeof v === "string" && v.length > 300 ? v.slice(0, 300) + "…" : v);
    throw new Error(`${what}: got ${show(actual)}, expected ${show(expected)}`);
  }
}
function expectIncludes(text, part, what) {
  if (!text.includes(part)) throw new Error(`${what}: ${JSON.stringify(part)} not in ${JSON.stringify(text.slice(0, 400))}`);
}

const browserInfo = findBrowser();
const profile = mkdtempSync(join(tmpdir(), "branchlet-chromium-"));
const browser = await puppeteer.launch({
  executablePath: browserInfo.path,
  headless: browserInfo.shell ? "shell" : true,
  userDataDir: profile,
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

// Every request but the page file itself is refused and counted, and every
// navigation the page asks for is recorded before anything could handle it.
const foreignRequests = [];
const navigations = [];
async function openPage(url, viewport = { width: 1000, height: 900 }) {
  const page = await browser.newPage();
  await page.setViewport(viewport);
  await page.setRequestInterception(true);
  page.on("request", (request) => {
    if (request.url().split("#")[0] === pageURL) return request.continue();
    foreignRequests.push(request.url());
    return request.abort();
  });
  const cdp = await page.createCDPSession();
  await cdp.send("Page.enable");
  cdp.on("Page.frameRequestedNavigation", (event) => navigations.push(event.url));
  const errors = [];
  page.on("pageerror", (error) => errors.push(error.message));
  page.errors = errors;
  await page.goto(url);
  await page.waitForSelector("body[data-ready=true]", { timeout: 20000 });
  return page;
}
const visible = (page, selector) =>
  page.$eval(selector, (node) => !node.closest("[hidden]") && node.getClientRects().length > 0);
const textOf = (page, selector) => page.$eval(selector, (node) => node.innerText);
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
const settle = () => new Promise((done) => setTimeout(done, 300));

const page = await openPage(pageURL);

await check("the page opens from a file, with the module inside it", async () => {
  expectEqual(await visible(page, "#checker"), true, "checker shown");
  expectEqual(await visible(page, "#builder"), true, "builder shown");
  expectEqual(await visible(page, "#landing"), false, "landing hidden");
  expectIncludes(await textOf(page, "footer"), "KiB", "module size");
  const moduleBytes = await page.evaluate(() => window.branchletChecker.moduleSize);
  if (!(moduleBytes < 80 * 1024)) throw new Error("module of " + moduleBytes + " bytes, over its 80 KiB budget");
  expectIncludes(await textOf(page, "#help"), "%LOCALAPPDATA%\\Branchlet", "install steps");
});

await check("checker: an accepted link shows the request, the launch link and the exact question", async () => {
  await typeInto(page, "#check-input", "branchlet://run/570?branch=beta&args=-novid+-console");
  const text = await textOf(page, "#check-results");
  expectIncludes(text, "Accepted", "verdict");
  expectIncludes(text, "steam://run/570//-novid%20-console/", "launch link");
  const boxes = await page.$$eval("#check-results .box pre", (nodes) => nodes.map((n) => n.textContent));
  expectEqual(boxes[0], "Switch App 570 from '<current branch>' to branch 'beta' and launch?\n\nLaunch arguments:\n-novid -console", "switch question");
  expectEqual(boxes[1], "Launch App 570 (already on 'beta')?\n\nLaunch arguments:\n-novid -console", "already-on question");
});

await check("checker: a refused link shows the exact error box and the reason in plain words", async () => {
  await typeInto(page, "#check-input", "branchlet://run/570?branch=beta two");
  const text = await textOf(page, "#check-results");
  expectIncludes(text, "Refused", "verdict");
  expectIncludes(text, "no blanks", "plain reason");
  expectEqual(await page.$eval("#check-results .box pre", (n) => n.textContent),
    "invalid branch name \"beta two\" (allowed: letters, numbers, '.', '_', '-')", "error box");
});

await check("checker: markup in a link is shown as text", async () => {
  await paste(page, "#check-input", 'branchlet://run/<img src=x onerror="document.title=1">');
  expectEqual(await page.$$eval("#check-results img", (n) => n.length), 0, "no element made from the link");
  expectIncludes(await textOf(page, "#check-results"), 'invalid Steam AppID "<img src=x onerror=\\"document.title=1\\">"', "message");
});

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

await check("checker: a pasted link is checked", async () => {
  await clipboardPaste(page, "#check-input", "branchlet://570/beta");
  expectIncludes(await textOf(page, "#check-results"), "Accepted", "verdict");
  expectEqual(await page.$eval("#check-input", (n) => n.value), "branchlet://570/beta", "field");
});

await check("checker: megabytes with control characters get the exe's answer, and the page keeps answering", async () => {
  const huge = "branchlet://run/570?args=" + "\u0001\u001b[2J\u202e".repeat(800000);
  await clipboardPaste(page, "#check-input", huge);
  expectIncludes(await textOf(page, "#check-pasted"), "A pasted text of 4,800,025 characters is checked in full", "notice");
  const text = await textOf(page, "#check-results");
  const message = await page.$eval("#check-results .box pre", (n) => n.textContent);
  expectIncludes(message, 'invalid URI: parse "branchlet://run/570?args=\\x01\\x1b[2J\\u202e\\x01', "message");
  expectIncludes(text, "Refused", "verdict");
  expectIncludes(text, "control character", "plain reason");
  expectIncludes(text, "more characters, not shown", "cut display");
  await typeInto(page, "#check-input", "branchlet://570");
  expectIncludes(await textOf(page, "#check-results"), "Accepted", "still answering");
  expectEqual(await visible(page, "#check-pasted"), false, "notice gone");
});

await check("builder: fields give a form-encoded link, its HTML snippet, the chat address and its check", async () => {
  await typeInto(page, "#build-appid", "570");
  await typeInto(page, "#build-branch", "beta");
  await typeInto(page, "#build-args", "-novid +connect 1.2.3.4 & \"x\"");
  await typeInto(page, "#build-text", "Play <beta>");
  await typeInto(page, "#build-page", "https://example.org/play.html");
  const link = "branchlet://run/570?branch=beta&args=-novid+%2Bconnect+1.2.3.4+%26+%22x%22";
  expectEqual(await textOf(page, "#build-link"), link, "link");
  expectEqual(await textOf(page, "#build-html"), '<a href="branchlet://run/570?branch=beta&amp;args=-novid+%2Bconnect+1.2.3.4+%26+%22x%22">Play &lt;beta&gt;</a>', "snippet");
  expectEqual(await textOf(page, "#build-chat"), "https://example.org/play.html#" + link, "chat address");
  const result = await textOf(page, "#build-result");
  expectIncludes(result, "Accepted", "verdict");
  expectIncludes(result, "steam://run/570//-novid%20+connect%201.2.3.4%20&%20%22x%22/", "launch link");
});

await check("builder: the copy button puts the link on the clipboard", async () => {
  await page.click('button[data-copy="build-link"]');
  await page.waitForFunction(() => document.getElementById("copy-status").textContent !== "");
  expectEqual(await textOf(page, "#copy-status"), "Copied.", "status");
});

await check("builder: a branch Branchlet would refuse is reported with the exact message", async () => {
  await typeInto(page, "#build-branch", "beta two");
  expectIncludes(await textOf(page, "#build-result"), "invalid branch name \"beta two\"", "message");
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
  for (const id of ["check-input", "check-lines", "build-appid", "build-branch", "build-args", "build-link"]) {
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
      return [255, 255, 255];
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

await check("contrast: every text on the checker, builder and help reads at WCAG AA", async () => {
  expectEqual((await lowContrast(page)).join(", "), "", "texts below their contrast");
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

await check("landing: a link in the fragment is shown, and opened only by the button, exactly", async () => {
  const link = "branchlet://run/570?branch=beta&args=-novid";
  const landing = await openPage(pageURL + "#" + link, { width: 390, height: 844 });
  expectEqual(await visible(landing, "#landing"), true, "landing shown");
  expectEqual(await visible(landing, "#checker"), false, "checker hidden");
  expectEqual(await textOf(landing, "#landing-link"), link, "link shown");
  const text = await textOf(landing, "#landing-result");
  expectIncludes(text, "Accepted", "verdict");
  expectIncludes(text, "Switch App 570 from '<current branch>' to branch 'beta' and launch?", "question");
  expectEqual(await landing.$eval("#landing-open", (b) => b.disabled), false, "button enabled");
  expectEqual((await lowContrast(landing)).join(", "), "", "landing texts below their contrast");
  await settle();
  expectEqual(navigations.length, 0, "navigations before the click");
  await landing.click("#landing-open");
  await settle();
  expectEqual(navigations.join(" "), link, "navigation requested");
  expectEqual(landing.url(), pageURL + "#" + link, "the page stays");
  navigations.length = 0;
  await landing.focus("#landing-open");
  await landing.keyboard.press("Enter");
  await settle();
  expectEqual(navigations.join(" "), link, "navigation by keyboard");
  navigations.length = 0;
  await landing.click('header a[href="#help"]');
  expectEqual(await visible(landing, "#landing"), true, "landing kept after the page's own anchor");
  await landing.click("#landing-to-checker");
  expectEqual(await visible(landing, "#checker"), true, "checker after leaving the landing");
  expectEqual(await visible(landing, "#landing"), false, "landing left");
  expectEqual(navigations.length, 0, "navigations when leaving");
  await landing.close();
});

await check("landing: a fragment that is no valid link is refused and its button stays disabled", async () => {
  for (const [fragment, message] of [
    ["branchlet://run/abc", 'invalid Steam AppID "abc"'],
    ["steam://run/570", 'unsupported URI scheme "steam" (expected branchlet://)'],
    ["hello", 'unsupported URI scheme "" (expected branchlet://)'],
  ]) {
    const landing = await openPage(pageURL + "#" + fragment, { width: 390, height: 844 });
    expectIncludes(await textOf(landing, "#landing-result"), "Refused", fragment);
    expectEqual(await landing.$eval("#landing-result .box pre", (n) => n.textContent), message, fragment);
    expectEqual(await landing.$eval("#landing-open", (b) => b.disabled), true, fragment + ": button disabled");
    await landing.click("#landing-open");
    await landing.focus("#landing-open");
    await landing.keyboard.press("Enter");
    await settle();
    expectEqual(navigations.length, 0, fragment + ": navigations");
    await landing.close();
  }
});

await check("landing: a link escaped whole by a chat service is undone once", async () => {
  const link = "branchlet://570/beta";
  const landing = await openPage(pageURL + "#" + encodeURIComponent(link));
  expectEqual(await textOf(landing, "#landing-link"), link, "link shown");
  expectIncludes(await textOf(landing, "#landing-result"), "Accepted", "verdict");
  await landing.close();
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
    const perCheck = [];
    for (const link of links) {
      const start = performance.now();
      for (let i = 0; i < repeat; i++) checker.check(link);
      perCheck.push(((performance.now() - start) * 1000) / repeat);
    }
    perCheck.sort((a, b) => a - b);
    return {
      links: links.length,
      repeat,
      medianMicroseconds: perCheck[perCheck.length >> 1],
      p90Microseconds: perCheck[Math.floor(perCheck.length * 0.9)],
      moduleBytes: checker.moduleSize,
    };
  }, links);
  measurements.browser = await browser.version();
  if (!(measurements.medianMicroseconds > 0)) throw new Error("no time measured");
});

await check("no request left the page, and the page raised no error", async () => {
  expectEqual(foreignRequests.join(" "), "", "requests");
  expectEqual(page.errors.join(" | "), "", "page errors");
});

await browser.close();
rmSync(profile, { recursive: true, force: true });
if (measurements) {
  measurements.pageBytes = statSync(pagePath).size;
  writeFileSync(join(outDir, "measurements.json"), JSON.stringify(measurements, null, 2) + "\n");
  console.log(`module ${measurements.moduleBytes} bytes; median ${measurements.medianMicroseconds.toFixed(2)} µs per check over ${measurements.links} links`);
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
