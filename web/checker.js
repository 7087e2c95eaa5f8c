// The exe's own link code, compiled to WebAssembly, behind a few calls:
// checkBytes (any bytes, as the exe would receive them), check (a text, as
// a browser hands it over: UTF-8), handOver (what each engine hands the
// system for the text its URL parser read), display (a link by the boxes'
// display rule, on one line) and rule (the AppID and branch rules). This file is the only
// place that knows the module's answers. No framework and no WASI runtime: the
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
    A: ["appID", "branch", "args", "argsShown", "launchLink", "question", "branchToSet", "settle", "questionOnBranch",
      "argsCut", "dropped", "appIDShown", "branchShown", "launchLinkShown"],
    R: ["message"],
    H: ["chromium", "firefox", "limit"],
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

  // Splits an answer of branchlet_check: 'A' or 'R', then counted fields,
  // into { accepted, bytes: {field: Uint8Array}, text: {field: string} }.
  function readAnswer(body) {
    const kind = String.fromCharCode(body[0]);
    const names = fieldNames[kind];
    if (!names) throw new Error("unknown answer " + kind);
    const bytes = {};
    let pos = 1;
    const bodyView = new DataView(body.buffer, body.byteOffset, body.byteLength);
    for (const name of names) {
      const length = bodyView.getUint32(pos, true);
      bytes[name] = body.subarray(pos + 4, pos + 4 + length);
      pos += 4 + length;
    }
    if (pos !== body.length) throw new Error("answer of " + body.length + " bytes, read " + pos);
    const text = {};
    for (const [name, value] of Object.entries(bytes)) text[name] = decoder.decode(value);
    return { accepted: kind === "A", bytes, text };
  }

  // The module's answer at `at`: its count, then that many bytes.
  function answerAt(memory, at) {
    const size = new DataView(memory.buffer).getUint32(at, true);
    return new Uint8Array(memory.buffer, at + 4, size).slice();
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
    // Copies `input` into the module, calls `call(e, at, size)` and hands
    // back its value; null when the module could not finish (its memory
    // exhausted), after which a fresh instance starts.
    function withInput(input, call) {
      const e = exports;
      if (!e) return null;
      try {
        const at = e.branchlet_alloc(input.length);
        if (!at) return null;
        new Uint8Array(e.memory.buffer, at, input.length).set(input);
        const value = call(e, at, input.length);
        e.branchlet_free(at);
        return value;
      } catch {
        // A trap leaves the module's heap in an unknown state: start afresh.
        exports = null;
        if (!starting) starting = start().finally(() => (starting = null));
        return null;
      }
    }

    function checkBytes(input) {
      if (!exports) return { unavailable: "The checker is restarting; try again in a moment." };
      const result = withInput(input, (e, at, size) => readAnswer(answerAt(e.memory, e.branchlet_check(at, size))));
      return result || { unavailable: "This text is too large for the checker's memory." };
    }

    // { chromium, firefox, limit } for a browser's reading of a link; null
    // when the module could not answer.
    // `written`: the link the reading was read from.
    function handOver(reading, written) {
      const first = encoder.encode(reading);
      const second = encoder.encode(written);
      const both = new Uint8Array(first.length + second.length);
      both.set(first);
      both.set(second, first.length);
      return withInput(both, (e, at) =>
        readAnswer(answerAt(e.memory, e.branchlet_handover(at, first.length, at + first.length, second.length))).text);
    }

    // A link as the page shows it; null when the module could not answer.
    function display(text) {
      return withInput(encoder.encode(text), (e, at, size) => decoder.decode(answerAt(e.memory, e.branchlet_display(at, size))));
    }

    return {
      checkBytes,
      check: (text) => checkBytes(encoder.encode(text)),
      handOver,
      display,
      appIDRule: (text) => withInput(encoder.encode(text), (e, at, size) => e.branchlet_rule(0, at, size) === 1),
      branchRule: (text) => withInput(encoder.encode(text), (e, at, size) => e.branchlet_rule(1, at, size) === 1),
      moduleSize: moduleBytes.length,
    };
  }

  return { load, decodeBase64, readAnswer };
})();
