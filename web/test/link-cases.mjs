// Reads tests/link_cases.tsv, the table of links the native tests read too:
// lines of tab-separated cells, '#' lines and empty lines skipped. Cells are
// written with \\ \t \n \r \xHH and \[N:text] (text repeated N times,
// nesting allowed); every cell comes back as the bytes it stands for.

function decodeCell(cell, line) {
  let pos = 0;
  const fail = (what) => {
    throw new Error(`link table line ${line}: ${what}`);
  };
  function decode(nested) {
    const out = [];
    while (pos < cell.length) {
      const c = cell[pos++];
      if (c === 0x5d && nested) return Buffer.concat(out);
      if (c !== 0x5c) {
        out.push(Buffer.of(c));
        continue;
      }
      if (pos >= cell.length) fail("backslash at the end");
      const e = String.fromCharCode(cell[pos++]);
      if (e === "\\") out.push(Buffer.of(0x5c));
      else if (e === "t") out.push(Buffer.of(0x09));
      else if (e === "n") out.push(Buffer.of(0x0a));
      else if (e === "r") out.push(Buffer.of(0x0d));
      else if (e === "x") {
        const hex = cell.subarray(pos, pos + 2).toString("latin1");
        if (!/^[0-9a-fA-F]{2}$/.test(hex)) fail("bad \\x" + hex);
        out.push(Buffer.of(parseInt(hex, 16)));
        pos += 2;
      } else if (e === "[") {
        const colon = cell.indexOf(0x3a, pos);
        if (colon < 0) fail("\\[ without count");
        const times = Number(cell.subarray(pos, colon).toString("latin1"));
        if (!Number.isInteger(times) || times < 0) fail("bad count");
        pos = colon + 1;
        // latin1 maps each byte to one character and back, unchanged.
        out.push(Buffer.from(decode(true).toString("latin1").repeat(times), "latin1"));
      } else fail("unknown escape \\" + e);
    }
    if (nested) fail("\\[ without ]");
    return Buffer.concat(out);
  }
  return decode(false);
}

// [{ line, name, cells: [Buffer, ...] }]: cells[0] is the link, cells[1]
// "accepted" or "refused", then the expected fields.
export function readCases(bytes) {
  const cases = [];
  let start = 0;
  for (let number = 1; start < bytes.length; number++) {
    let end = bytes.indexOf(0x0a, start);
    if (end < 0) end = bytes.length;
    const line = bytes.subarray(start, end);
    start = end + 1;
    if (line.length === 0 || line[0] === 0x23) continue;
    const parts = [];
    for (let from = 0; ; ) {
      const tab = line.indexOf(0x09, from);
      parts.push(line.subarray(from, tab < 0 ? line.length : tab));
      if (tab < 0) break;
      from = tab + 1;
    }
    cases.push({ line: number, name: parts[0].toString(), cells: parts.slice(1).map((cell) => decodeCell(cell, number)) });
  }
  return cases;
}
