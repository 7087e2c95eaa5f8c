// The exe's own link code, compiled to WebAssembly, behind two calls:
// checkBytes (any bytes, as the exe would receive them) and check (a text,
// as a browser hands it over: UTF-8). No framework and no WASI runtime: the
// C library imports only fd_close, fd_seek and fd_write (for stdio, which
// checking a link never uses); each answers "bad file descriptor".
"use strict";

const BranchletChecker = (() => {
  const EBADF = 8;
  const systemCalls = {
    fd_close: () => EBADF,
    fd_seek: () => EBADF,
    fd_write: () => EBADF,
  };
  const fieldNames = {
    A: ["appID", "branch", "args", "argsShown", "launchLink", "question", "questionOnBranch", "branchToSet", "settle"],
    R: ["message"],
  };
  // ignoreBOM: a field that starts with U+FEFF keeps it. Bytes that are not
  // UTF-8 become U+FFFD, as the message box shows them after its UTF-16
  // conversion.
  const decoder = new TextDecoder("utf-8", { ignoreBOM: true });
  const encoder = new TextEncoder();

  function decodeBase64(text) {
    const binary = atob(text);
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
    return bytes;
  }

  // Splits the module's answer: a count, 'A' or 'R', then counted fields.
  function readResult(memory, at) {
    const view = new DataView(memory.buffer);
    const size = view.getUint32(at, true);
    const body = new Uint8Array(memory.buffer, at + 4, size).slice();
    const kind = String.fromCharCode(body[0]);
    const names = fieldNames[kind];
    if (!names) throw new Error("unknown answer " + kind);
    const bytes = {};
    let pos = 1;
    const bodyView = new DataView(body.buffer);
    for (const name of names) {
      const length = bodyView.getUint32(pos, true);
      bytes[name] = body.subarray(pos + 4, pos + 4 + length);
      pos += 4 + length;
    }
    if (pos !== body.length) throw new Error("answer of " + body.length + " bytes, read " + pos);
    return { accepted: kind === "A", bytes };
  }

  async function load(moduleBytes) {
    const module = await WebAssembly.compile(moduleBytes);
    let exports = null;
    let starting = null;
    async function start() {
      const instance = await WebAssembly.instantiate(module, { wasi_snapshot_preview1: systemCalls });
      instance.exports._initialize();
      exports = instance.exports;
    }
    await start();

    // The result of one check: { accepted, bytes: {field: Uint8Array},
    // text: {field: string} }, or { unavailable: reason } when the module
    // could not finish (its memory exhausted); it never throws.
    function checkBytes(input) {
      const e = exports;
      if (!e) return { unavailable: "The checker is restarting; try again in a moment." };
      let at = 0;
      try {
        at = e.branchlet_alloc(input.length);
        if (!at) return { unavailable: "This text is too large for the page's memory." };
        new Uint8Array(e.memory.buffer, at, input.length).set(input);
        const result = readResult(e.memory, e.branchlet_check(at, input.length));
        e.branchlet_free(at);
        result.text = {};
        for (const [name, value] of Object.entries(result.bytes)) result.text[name] = decoder.decode(value);
        return result;
      } catch (error) {
        // A trap leaves the module's heap in an unknown state: start afresh.
        exports = null;
        if (!starting) starting = start().finally(() => (starting = null));
        return { unavailable: "The checker ran out of memory on this text (" + error.message + ")." };
      }
    }

    return {
      checkBytes,
      check: (text) => checkBytes(encoder.encode(text)),
      moduleSize: moduleBytes.length,
    };
  }

  return { load, decodeBase64 };
})();
