// Writes the one self-contained page: the styles, the scripts and the
// WebAssembly module (as base64) inside one HTML file, since a page opened
// from file:// may not fetch anything beside it. The page's
// Content-Security-Policy names the script and the style sheet by their
// SHA-256, so no other inline script or style runs.
//   node build-page.mjs [--download <address>] <module.wasm> <out.html>
// --download: where players get Branchlet.exe (http or https); without it
// the help points to the project's README.
import { createHash } from "node:crypto";
import { readFileSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const args = process.argv.slice(2);
let download = "";
if (args[0] === "--download") {
  download = args[1] || "";
  args.splice(0, 2);
}
const [wasmPath, outPath] = args;
if (!wasmPath || !outPath || args.length !== 2) {
  console.error("usage: node build-page.mjs [--download <address>] <module.wasm> <out.html>");
  process.exit(2);
}

const escapeHTML = (text) =>
  text.replace(/&/g, "&amp;").replace(/"/g, "&quot;").replace(/</g, "&lt;").replace(/>/g, "&gt;");
function downloadText(address) {
  if (!address) {
    return "the project's README explains where (its section \u201cFor Windows users\u201d); ask whoever sent you " +
      "the link for it.";
  }
  let url;
  try {
    url = new URL(address);
  } catch {
    throw new Error("the download address is no URL: " + JSON.stringify(address));
  }
  if (url.protocol !== "https:" && url.protocol !== "http:") {
    throw new Error("the download address must start with https:// or http://: " + JSON.stringify(address));
  }
  return `download it from <a id="download-link" href="${escapeHTML(url.href)}">${escapeHTML(url.href)}</a>.`;
}

const source = (name) => readFileSync(join(here, name), "utf8");
const moduleLine = "const BRANCHLET_MODULE = \"" + readFileSync(wasmPath).toString("base64") + "\";";
// The module's calls, the shared part of the page, each mode, then the
// start, in this order.
const scripts = ["checker.js", "page-shared.js", "page-help.js", "page-checker.js", "page-builder.js", "page-landing.js", "page.js"];
const script = "\n" + [moduleLine, ...scripts.map(source)].join("\n") + "\n";
const style = "\n" + source("page.css") + "\n";
// Inside <script> and <style> the only thing that ends the element early is
// its own closing tag.
for (const [text, tag] of [[script, "</script"], [style, "</style"]]) {
  if (text.toLowerCase().includes(tag)) throw new Error("inlined text holds " + tag);
}
// The hash covers exactly the text between the element's tags.
const sha256 = (text) => createHash("sha256").update(text, "utf8").digest("base64");
let page = source("page.html");
for (const [marker, text] of [
  ["@SCRIPT_HASH@", sha256(script)],
  ["@STYLE_HASH@", sha256(style)],
  ["<!--@DOWNLOAD@-->", downloadText(download)],
  ["/*@STYLE@*/", style],
  ["/*@SCRIPT@*/", script],
]) {
  if (page.split(marker).length !== 2) throw new Error("page.html must hold " + marker + " once");
  page = page.replace(marker, () => text);
}
writeFileSync(outPath, page);
console.log(`${outPath}: ${Buffer.byteLength(page)} bytes, module ${readFileSync(wasmPath).length} bytes`);
