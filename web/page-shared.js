// What the page's modes share: the module, the judgement of a link as a
// click hands it over, and the rendering of a result. Every link is judged
// as a browser hands it over: its own URL parser reads it first, each
// engine hands the system its own escaping of that reading (the module
// knows both), and Branchlet's parser (the module) judges each text that
// comes out. Every text a link chose reaches the page through textContent,
// never as markup, and every link is shown by the boxes' display rule, from
// the module. The page counts and decides nothing about Branchlet's rules:
// the fields, the plans, the cut and the dropped fields are the module's.
"use strict";

const BranchletPage = (() => {
  // Longer texts (a pasted megabyte) are shown cut, with the count of what
  // is left out; the check itself always runs on the whole text.
  const SHOWN_LIMIT = 4000;
  // Chromium opens no address longer than this (its limit on URLs).
  const MAX_URL_CHARS = 2 * 1024 * 1024;
  // Screen readers hear a short summary once typing pauses this long.
  const ANNOUNCE_DELAY_MS = 700;
  const $ = (id) => document.getElementById(id);
  const defaultTitle = document.title;

  // The module's calls (null when this browser cannot run it; then
  // `problem` says why).
  const state = { checker: null, problem: "" };

  function element(tag, className, text) {
    const node = document.createElement(tag);
    if (className) node.className = className;
    if (text !== undefined) node.textContent = text;
    return node;
  }

  // The head of a long text, never ending in half a surrogate pair, and
  // the count of the characters left out.
  function head(text) {
    if (text.length <= SHOWN_LIMIT) return [text, 0];
    let end = SHOWN_LIMIT;
    if (/[\ud800-\udbff]/.test(text[end - 1])) end--;
    return [text.slice(0, end), text.length - end];
  }

  function withCut(node, text, rest) {
    node.textContent = text;
    if (rest) node.append(element("span", "cut", " … (" + rest.toLocaleString("en") + " more characters, not shown)"));
    return node;
  }

  // Text the module wrote for showing (a question, an error message, the
  // arguments as the box shows them, a link by the display rule), as it is.
  function shown(tag, className, text) {
    return withCut(element(tag, className), ...head(text));
  }

  // Without the module, every character outside printable ASCII as \u{…}:
  // the link stays readable, nothing in it can hide or reorder the rest.
  const fallbackEscape = (text) =>
    text.replace(/[^\x21-\x5b\x5d-\x7e]/gu, (c) => (c === "\\" ? "\\\\" : "\\u{" + c.codePointAt(0).toString(16) + "}"));

  // A link or an argument the page shows, by the module's display rule for
  // links.
  function displayed(text) {
    const [start, rest] = head(text);
    const display = state.checker ? state.checker.display(start) : null;
    return [display !== null ? display : fallbackEscape(start), rest];
  }

  function linkNode(tag, className, text) {
    return withCut(element(tag, className), ...displayed(text));
  }

  // The engines whose hand-over the module knows, by the answer's field.
  const engines = [["chromium", "Chromium-based browsers (Chrome, Edge, Brave, Opera)"], ["firefox", "Firefox"]];

  // What a click hands over, and what Branchlet makes of it:
  //   { written, reading, why, length, limit, texts, result, stable }
  // reading: the text as this browser's URL parser reads it (null when it
  // cannot, or when it is too long to open: `why`); texts: each distinct
  // text the engines hand the system, { text, engines: [names], result };
  // result: the one result when there is one text; stable: every engine
  // hands over exactly the link as written, so the link means one thing.
  function judge(written) {
    const judged = { written, reading: null, why: "", limit: "", texts: [], result: null, stable: false };
    try {
      judged.reading = new URL(written).href;
    } catch {
      judged.why = "unreadable";
      return judged;
    }
    if (judged.reading.length > MAX_URL_CHARS) {
      judged.why = "long";
      judged.length = judged.reading.length;
      judged.reading = null;
      return judged;
    }
    const checker = state.checker;
    const handed = checker ? checker.handOver(judged.reading, written) : null;
    if (!handed) {
      judged.texts = [{ text: judged.reading, engines: engines.map(([, name]) => name), result: null }];
      return judged;
    }
    judged.limit = handed.limit;
    for (const [field, name] of engines) {
      const text = handed[field];
      const same = judged.texts.find((t) => t.text === text);
      if (same) same.engines.push(name);
      else judged.texts.push({ text, engines: [name], result: judged.limit ? null : checker.check(text) });
    }
    if (judged.texts.length === 1) judged.result = judged.texts[0].result;
    judged.stable = judged.limit === "" && judged.texts.length === 1 && judged.texts[0].text === written;
    return judged;
  }

  // A message box as the exe shows it.
  function box(text, buttons) {
    const node = element("div", "box");
    node.append(element("div", "box-title", "Branchlet"), shown("pre", "", text), element("div", "box-buttons", buttons));
    return node;
  }

  // Why a link was refused, in plain words, from the exe's exact message.
  function reason(message) {
    const rules = [
      [/^invalid URI: .*: invalid control character in URL$/s,
        "The link holds a control character (a tab, a line break or another invisible code) inside it. " +
        "Write such characters in the arguments as %-escapes (%09 for a tab)."],
      [/^invalid URI: .*: invalid URL escape /s,
        "A % in the link is not followed by two hexadecimal digits, or a %-escape stands where none is allowed " +
        "(in the part after branchlet://). Write a literal % as %25."],
      [/^invalid URI: .*: missing protocol scheme$/s, "The link starts with a colon; it must start with branchlet://."],
      [/^invalid URI: .*: first path segment in URL cannot contain colon$/s,
        "The link does not start with a valid scheme such as branchlet:// (check for a look-alike letter or " +
        "something in front of it)."],
      [/^invalid URI: /, "The text is not a well-formed link: the part after branchlet:// holds a character " +
        "that is not allowed there."],
      [/^unsupported URI scheme /, "This is not a branchlet:// link. Branchlet only handles links that start " +
        "with branchlet:// (in any letter case)."],
      [/^expected branchlet:\/\/run\//, "Branchlet cannot find the game in this link. Write it as " +
        "branchlet://run/<AppID>, or branchlet://<AppID>, for example branchlet://run/570?branch=beta."],
      [/^invalid Steam AppID /, "The game's AppID is not a number Branchlet accepts (see the error box)."],
      [/^The launch arguments are too long to show in full/, "Branchlet shows the arguments in full before " +
        "anything is launched, and these take more lines than its question can show on a screen. Shorten them, " +
        "or write fewer characters that have to be shown as escapes."],
      [/^invalid branch name /, "The branch name holds a character Branchlet does not allow (see the error box)."],
    ];
    for (const [pattern, words] of rules) if (pattern.test(message)) return words;
    return "Branchlet refuses this link.";
  }

  const asked = (question) => question !== "";

  // What an accepted link will do, in plain words, from the module's plans:
  // the one for a game on another branch (or the only one) and the one for
  // a game already on the branch.
  function plan(t) {
    const app = "App " + t.appID;
    const start = (question) => question
      ? "Branchlet asks once, showing what it will do, then starts " + app + " through Steam."
      : "Branchlet starts " + app + " through Steam at once, without asking.";
    if (!t.branchToSet) return start(t.question) + " It does not change the game's branch.";
    return "Branchlet asks Steam which branch " + app + " is on. If it is on another one, " +
      (asked(t.question) ? "Branchlet asks you whether to switch it to '" + t.branchToSet + "', then " : "Branchlet ") +
      "switches it and starts the game. If it is already on '" + t.branchToSet + "', " +
      (asked(t.questionOnBranch) ? "Branchlet asks once, then starts it." : "it starts at once, without asking.");
  }

  // Whether Branchlet asks before it launches: "always", "never" or
  // "sometimes" (only when the game is on another branch).
  function asking(t) {
    const onOther = asked(t.question);
    const onBranch = t.branchToSet ? asked(t.questionOnBranch) : onOther;
    return onOther && onBranch ? "always" : onOther || onBranch ? "sometimes" : "never";
  }

  // One sentence for screen readers and the landing title.
  function summary(judged) {
    if (judged.reading === null) {
      return judged.why === "long" ? "Refused: too long for a browser to open." : "Refused: your browser cannot read this as a link.";
    }
    if (judged.limit) return "Refused: too long for the system to hand over.";
    if (judged.texts.length > 1) return "Browsers hand this link over in different forms; the button stays off.";
    const changed = judged.stable ? "" : " Your browser changes the link before handing it over.";
    const result = judged.result;
    if (!state.checker) return "Not checked: " + state.problem;
    if (!result) return "Not checked.";
    if (result.unavailable) return "Not checked: " + result.unavailable;
    if (!result.accepted) return "Refused: " + head(result.text.message)[0].slice(0, 200) + changed;
    const t = result.text;
    return "Accepted: App " + t.appID + (t.branchToSet ? ", branch " + t.branchToSet : ", no branch switch") +
      (t.args ? ", with launch arguments." : ".") + changed;
  }

  // The landing page's title: the game and what the link does to it.
  function titleOf({ result }) {
    if (!result || result.unavailable) return "A Branchlet link · " + defaultTitle;
    if (!result.accepted) return "A refused Branchlet link · " + defaultTitle;
    const t = result.text;
    const action = t.branchToSet ? "switch to branch '" + t.branchToSet + "' and launch" : t.args ? "launch with arguments" : "launch";
    return "App " + t.appID + ": " + action + " · Branchlet link";
  }

  // One result of the module, into `container`.
  function renderResult(container, result) {
    if (!result || result.unavailable) {
      container.append(element("p", "verdict", "Not checked"), element("p", "", result ? result.unavailable : state.problem));
      return;
    }
    const t = result.text;
    if (!result.accepted) {
      container.classList.add("refused");
      container.append(element("p", "verdict", "Refused"), element("p", "", reason(t.message)),
        element("p", "", "Branchlet shows this error box and changes nothing:"), box(t.message, "OK"));
      return;
    }
    container.classList.add("accepted");
    const list = element("dl", "fields");
    const add = (term, node) => {
      const dd = element("dd");
      dd.append(node);
      list.append(element("dt", "", term), dd);
    };
    add("AppID", shown("code", "shown", t.appIDShown));
    add("Branch", t.branch ? shown("code", "shown", t.branchShown) : element("span", "", "none (the game stays on its branch)"));
    add("Arguments", t.args ? shown("code", "shown", t.argsShown) : element("span", "", "none"));
    add("Launch link", shown("code", "shown", t.launchLinkShown));
    container.append(element("p", "verdict", "Accepted"), element("p", "", plan(t)), list);
    const notes = [];
    if (t.argsCut === "1") {
      notes.push(element("p", "", "The link asks for longer arguments than Branchlet passes on: it keeps only " +
        "their beginning, shown above, and cuts the rest."));
    }
    for (const sentence of t.dropped ? t.dropped.split("\n") : []) notes.push(element("p", "", sentence));
    if (notes.length) {
      const note = element("div", "dropped");
      note.append(...notes);
      container.append(note);
    }
    if (t.question) {
      container.append(element("p", "", t.branchToSet ? "The question when the game is on another branch:" : "The question:"),
        box(t.question, "Yes  No"));
    }
    if (t.questionOnBranch) {
      container.append(element("p", "", "The question when it is already on that branch:"), box(t.questionOnBranch, "Yes  No"));
    }
  }

  // The verdict and its details. `withReading`: also show the texts the
  // browsers hand over when they differ from the link as written (the
  // landing mode shows the link itself above the result).
  function render(container, judged, withReading = true) {
    container.replaceChildren();
    container.className = "result";
    if (judged.reading === null) {
      container.classList.add("refused");
      container.append(element("p", "verdict", "Refused"), element("p", "", judged.why === "long"
        ? "Once your browser has read it, this link is " + judged.length.toLocaleString("en") + " characters long; " +
          "browsers do not open links longer than 2 MiB (" + MAX_URL_CHARS.toLocaleString("en") + " characters), so " +
          "a click on it opens nothing and Branchlet never sees it."
        : "Your browser cannot read this text as a link, so a click on it opens nothing and Branchlet never sees it. " +
          "A link starts with its scheme, branchlet://, and holds no blanks or other characters that are not " +
          "allowed in an address, before the part after the first /."));
      return;
    }
    if (judged.limit) {
      container.classList.add("refused");
      container.append(element("p", "verdict", "Refused"), element("p", "", judged.limit));
      return;
    }
    const differs = !judged.stable;
    if (differs && withReading) {
      const note = element("div", "reading");
      note.append(element("p", "", judged.texts.length > 1
        ? "Browsers hand Branchlet other texts than the link as written, and not all the same one:"
        : "Browsers hand Branchlet another text than the link as written:"));
      const list = element("dl");
      const add = (term, text) => {
        const dd = element("dd");
        dd.append(linkNode("code", "shown", text));
        list.append(element("dt", "", term), dd);
      };
      add("As written", judged.written);
      for (const t of judged.texts) add("Handed to Branchlet by " + t.engines.join(" and "), t.text);
      note.append(list);
      container.append(note);
    }
    if (judged.texts.length === 1) {
      renderResult(container, judged.result);
      return;
    }
    container.classList.add("refused");
    for (const t of judged.texts) {
      const part = element("div", "result part");
      part.append(element("h4", "", "What Branchlet does with the text handed over by " + t.engines.join(" and ")));
      renderResult(part, t.result);
      container.append(part);
    }
  }

  // Sets a live region's text once input has paused, and only when the
  // text changed: a screen reader hears each new verdict once.
  function announcer(node) {
    let timer = 0;
    return (text) => {
      clearTimeout(timer);
      timer = setTimeout(() => {
        if (node.textContent !== text) node.textContent = text;
      }, ANNOUNCE_DELAY_MS);
    };
  }

  const htmlAttribute = (text) => text.replace(/&/g, "&amp;").replace(/"/g, "&quot;").replace(/</g, "&lt;").replace(/>/g, "&gt;");
  const htmlText = (text) => text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;");

  // The builder's fields, by their key in the page's address.
  const fieldIDs = { appid: "build-appid", branch: "build-branch", args: "build-args", text: "build-text", host: "build-page" };

  function fieldsQuery(values) {
    const query = new URLSearchParams();
    for (const [key, value] of Object.entries(values)) if (value !== "") query.set(key, value);
    const text = query.toString();
    return location.pathname + (text ? "?" + text : "");
  }

  async function loadChecker() {
    try {
      if (typeof WebAssembly !== "object") throw new Error("it has no WebAssembly, or WebAssembly is turned off");
      state.checker = await BranchletChecker.load(BranchletChecker.decodeBase64(BRANCHLET_MODULE));
      window.branchletChecker = state.checker;
      $("module-size").textContent = Math.round(state.checker.moduleSize / 1024) + " KiB";
    } catch (error) {
      state.checker = null;
      state.problem = "This browser cannot run the page's link checker (" + error.message + "), so the page " +
        "cannot tell what Branchlet will do with a link. The link is shown with every character outside plain " +
        "ASCII escaped.";
      $("no-checker").textContent = state.problem;
      $("no-checker").hidden = false;
    }
  }

  return {
    $, state, element, shown, displayed, linkNode, judge, render, summary, titleOf, asking, announcer,
    htmlAttribute, htmlText, fieldIDs, fieldsQuery, loadChecker, defaultTitle,
  };
})();
