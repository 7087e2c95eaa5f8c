// Rewrites the link page's section of docs/performance.md (its heading to
// the end of the file) from the browser test's measurements; everything
// above the heading stays as it is.
//   node test/performance-section.mjs <measurements.json> <performance.md>
import { existsSync, readFileSync, writeFileSync } from "node:fs";

const HEADING = "## The link page (WebAssembly)";
const [measurementsPath, docPath] = process.argv.slice(2);
const m = JSON.parse(readFileSync(measurementsPath, "utf8"));
const before = existsSync(docPath) ? readFileSync(docPath, "utf8") : "";
const at = before.indexOf("\n" + HEADING + "\n");
const kept = (at >= 0 ? before.slice(0, at) : before).replace(/\n*$/, "");
const kib = (bytes) => (bytes / 1024).toFixed(1);
const section = `${HEADING}

The page's checker is the exe's own link code (\`ParseBranchletURI\`, the
launch link and the question texts), built by \`scripts/web.sh\` with
clang 19 for wasm32-wasi as a reactor (\`-Oz -flto -fno-exceptions\`,
sections collected, names stripped). Regenerate this section with
\`scripts/web.sh --update-docs\`.

| What | Figure |
|---|---|
| Module | ${m.moduleBytes} bytes (${kib(m.moduleBytes)} KiB) |
| Page, module inside as base64 | ${m.pageBytes} bytes (${kib(m.pageBytes)} KiB) |
| Time per check, median over ${m.links} links | ${m.medianMicroseconds.toFixed(1)} µs |
| Time per check, 90th percentile | ${m.p90Microseconds.toFixed(1)} µs |
| Time per judgement, median | ${m.judgementMedianMicroseconds.toFixed(1)} µs |
| Time per judgement, 90th percentile | ${m.judgementP90Microseconds.toFixed(1)} µs |

A check is one call of the module: the text to UTF-8, into the module's
memory, the parse, and the answer's fields decoded back to text. A
judgement is what the page does on every change of a field: the browser's
reading of the link, what each engine hands the system (one call of the
module), and a check of each distinct text. Each link was checked (and
judged) ${m.repeat} times in a row and timed as a batch (a page's clock is
coarse); the links are those of the shared table under 2000 bytes and
generated run links with a branch and arguments.
Browser: ${m.browser}, headless.

The figure moves with the machine's load (this one was measured on a
build machine shared with other builds); compare figures of one run only.
`;
writeFileSync(docPath, (kept ? kept + "\n\n" : "") + section);
