// Writes the one self-contained page: the styles, the scripts and the
// WebAssembly module (as base64) inside one HTML file, since a page opened
// from file:// may not fetch anything beside it.
//   node build-page.mjs <module.wasm> <out.html>
import { readFileSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const [wasmPath, outPath] = process.argv.slice(2);
if (!wasmPath || !outPath) {
  console.error("usage: node build-page.mjs <module.wasm> <out.html>");
  process.exit(2);
}
const source = (name) => readFileSync(join(here, name), "utf8");
const moduleLine = "const BRANCHLET_MODULE = \"" + readFileSync(wasmPath).toString("base64") + "\";";
const script = [moduleLine, source("checker.js"), source("page.js")].join("\n");
// Inside <script> and <style> the only thing that ends the element early is
// its own closing tag.
for (const [text, tag] of [[script, "</script"], [source("page.css"), "</style"]]) {
  if (text.toLowerCase().includes(tag)) throw new Error("inlined text holds " + tag);
}
let page = source("page.html");
for (const [marker, text] of [["/*@STYLE@*/", source("page.css")], ["/*@MODULE@*/\n/*@SCRIPT@*/", script]]) {
  if (!page.includes(marker)) throw new Error("page.html lacks " + marker);
  page = page.replace(marker, () => text);
}
writeFileSync(outPath, page);
console.log(`${outPath}: ${page.length} bytes, module ${readFileSync(wasmPath).length} bytes`);
