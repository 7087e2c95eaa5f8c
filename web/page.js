// The page: checker, builder, landing mode for a link in the fragment, and
// the help. Every link is judged as a click hands it over: the browser's
// own URL parser reads it first, and Branchlet's parser (the module) judges
// what comes out; the landing button opens exactly that text. Every text a
// link chose reaches the page through textContent, never as markup, and is
// shown by the boxes' display rule, from the module.
"use strict";

(() => {
  // Longer texts (a pasted megabyte) are shown cut, with the count of what
  // is left out; the check itself always runs on the whole text.
  const SHOWN_LIMIT = 4000;
  const MAX_LINES = 50;
  // A pasted text longer than this is checked in full but not put into the
  // text field: Chromium lays out megabytes in a field slowly, and
  // thousands of bidi controls take it seconds, or minutes, per change.
  const BIG_PASTE = 20000;
  // Chromium opens no address longer than this (its limit on URLs).
  const MAX_URL_CHARS = 2 * 1024 * 1024;
  // The landing button opens nothing until the link on show has stood this
  // long: a link swapped just before a click is never the one opened.
  const ARM_DELAY_MS = 1000;
  // Screen readers hear a short summary once typing pauses this long.
  const ANNOUNCE_DELAY_MS = 700;
  const MAX_ARGS_BYTES = 512;
  const $ = (id) => document.getElementById(id);
  const encoder = new TextEncoder();
  const defaultTitle = document.title;
  const framed = (() => {
    try {
      return window.self !== window.top;
    } catch {
      return true;
    }
  })();

  // The module's calls, or null when this browser cannot run it; then
  // `checkerProblem` says why.
  let checker = null;
  let checkerProblem = "";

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
  // arguments as the box shows them), as it is.
  function shown(tag, className, text) {
    return withCut(element(tag, className), ...head(text));
  }

  // Without the module, every character outside printable ASCII as \u{…}:
  // the link stays readable, nothing in it can hide or reorder the rest.
  const fallbackEscape = (text) =>
    text.replace(/[^\x21-\x5b\x5d-\x7e]/gu, (c) => (c === "\\" ? "\\\\" : "\\u{" + c.codePointAt(0).toString(16) + "}"));

  // A link or an argument the page shows: by the boxes' display rule,
  // without the box's line breaks (the page breaks lines itself, and a
  // link copied from the page by hand stays whole).
  function displayed(text) {
    const [start, rest] = head(text);
    const display = checker ? checker.display(start) : null;
    return [display !== null ? display.replace(/\n/g, "") : fallbackEscape(start), rest];
  }

  function linkNode(tag, className, text) {
    return withCut(element(tag, className), ...displayed(text));
  }

  // What a browser hands the operating system when the link is clicked:
  // the text as its URL parser reads it (the WHATWG rules every current
  // browser follows: `.` and `..` segments resolved, also as %2e, tabs and
  // line breaks removed, some characters %-escaped), or nothing.
  function browserReading(text) {
    let handed;
    try {
      handed = new URL(text).href;
    } catch {
      return { written: text, handed: null, why: "unreadable" };
    }
    if (handed.length > MAX_URL_CHARS) return { written: text, handed: null, why: "long", length: handed.length };
    return { written: text, handed };
  }

  // The reading and what Branchlet says about the text handed over (null
  // without the module or without a text).
  function judge(text) {
    const reading = browserReading(text);
    return { reading, result: reading.handed !== null && checker ? checker.check(reading.handed) : null };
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
      [/^invalid Steam AppID /, "The game's AppID must be 1 to 10 of the digits 0 to 9, nothing else."],
      [/^The launch arguments are too long to show in full/, "Branchlet shows the arguments in full before " +
        "anything is launched, and these take more lines than its question can show on a screen. Shorten them, " +
        "or write fewer characters that have to be shown as escapes."],
      [/^invalid branch name /, "A branch name may hold only the letters A to Z and a to z, the digits 0 to 9, " +
        "'.', '_' and '-', at most 64 of them, and no blanks."],
    ];
    for (const [pattern, words] of rules) if (pattern.test(message)) return words;
    return "Branchlet refuses this link.";
  }

  const targetOf = (branch) => (branch.toLowerCase() === "default" ? "public" : branch);

  // What an accepted link will do, in plain words.
  function plan(t) {
    const app = "App " + t.appID;
    if (!t.branch) {
      return t.args
        ? "Branchlet asks once, showing the launch arguments, then starts " + app + " through Steam with them. " +
          "It does not change the game's branch."
        : "Branchlet starts " + app + " through Steam at once, without asking. It does not change the game's branch.";
    }
    const target = targetOf(t.branch);
    return "Branchlet asks Steam which branch " + app + " is on. If it is on another one, Branchlet asks you " +
      "whether to switch it to '" + target + "', then switches and starts the game. If it is already on '" + target +
      "', " + (t.args ? "Branchlet asks once, because of the launch arguments, then starts it." : "it starts at once.");
  }

  // One sentence for screen readers and the landing title.
  function summary({ reading, result }) {
    if (reading.handed === null) {
      return reading.why === "long" ? "Refused: too long for a browser to open." : "Refused: your browser cannot read this as a link.";
    }
    const changed = reading.handed !== reading.written ? " Your browser changes the link before handing it over." : "";
    if (!result) return "Not checked: " + checkerProblem;
    if (result.unavailable) return "Not checked: " + result.unavailable;
    if (!result.accepted) return "Refused: " + head(result.text.message)[0].slice(0, 200) + changed;
    const t = result.text;
    return "Accepted: App " + t.appID + (t.branch ? ", branch " + targetOf(t.branch) : ", no branch switch") +
      (t.args ? ", with launch arguments." : ".") + changed;
  }

  // The landing page's title: the game and what the link does to it.
  function titleOf({ result }) {
    if (!result || result.unavailable) return "A Branchlet link · " + defaultTitle;
    if (!result.accepted) return "A refused Branchlet link · " + defaultTitle;
    const t = result.text;
    const action = t.branch ? "switch to branch '" + targetOf(t.branch) + "' and launch" : t.args ? "launch with arguments" : "launch";
    return "App " + t.appID + ": " + action + " · Branchlet link";
  }

  // The verdict and its details. `withReading`: also show the text as
  // written and as the browser hands it over when the two differ (the
  // landing mode shows them above the result instead).
  function render(container, { reading, result }, withReading = true) {
    container.replaceChildren();
    container.className = "result";
    if (reading.handed === null) {
      container.classList.add("refused");
      container.append(element("p", "verdict", "Refused"), element("p", "", reading.why === "long"
        ? "Once your browser has read it, this link is " + reading.length.toLocaleString("en") + " characters long; " +
          "browsers do not open links longer than 2 MiB (" + MAX_URL_CHARS.toLocaleString("en") + " characters), so " +
          "a click on it opens nothing and Branchlet never sees it."
        : "Your browser cannot read this text as a link, so a click on it opens nothing and Branchlet never sees it. " +
          "A link starts with its scheme, branchlet://, and holds no blanks or other characters that are not " +
          "allowed in an address, before the part after the first /."));
      return;
    }
    if (withReading && reading.handed !== reading.written) {
      const note = element("div", "reading");
      note.append(element("p", "", "Your browser reads this link differently from how it is written, and a click " +
        "hands Branchlet what it reads:"));
      const both = element("dl");
      both.append(element("dt", "", "As written"), element("dd"), element("dt", "", "Your browser will hand Branchlet"), element("dd"));
      both.children[1].append(linkNode("code", "shown", reading.written));
      both.children[3].append(linkNode("code", "shown", reading.handed));
      note.append(both);
      container.append(note);
    }
    if (!result || result.unavailable) {
      container.append(element("p", "verdict", "Not checked"), element("p", "", result ? result.unavailable : checkerProblem));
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
    add("AppID", linkNode("code", "shown", t.appID));
    add("Branch", t.branch ? linkNode("code", "shown", t.branch) : element("span", "", "none (the game stays on its branch)"));
    add("Arguments", t.args ? shown("code", "shown", t.argsShown) : element("span", "", "none"));
    add("Launch link", linkNode("code", "shown", t.launchLink));
    container.append(element("p", "verdict", "Accepted"), element("p", "", plan(t)), list);
    if (t.question) {
      container.append(element("p", "", t.branch ? "The question when the game is on another branch:" : "The question:"),
        box(t.question, "Yes  No"));
    }
    if (t.questionOnBranch) {
      container.append(element("p", "", "The question when it is already on that branch:"), box(t.questionOnBranch, "Yes  No"));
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

  // The link in the fragment, as the address bar holds it. A chat service
  // may have escaped the whole link (branchlet%3A%2F%2F...): that is undone.
  function fragmentLink() {
    const raw = location.hash.slice(1);
    // The page's own anchors (#help, #main) are no links.
    if (raw !== "" && document.getElementById(raw)) return "";
    if (/^[A-Za-z][A-Za-z0-9+.-]*%3[Aa]/.test(raw)) {
      try {
        return decodeURIComponent(raw);
      } catch {
        return raw;
      }
    }
    return raw;
  }

  // The link as a fragment that the autolinkers of chat services and
  // forums keep whole: what lies outside the URL code points, and a last
  // character they would take for punctuation after the address, become
  // %-escapes. Only the path, query and fragment are touched, where
  // Branchlet decodes escapes; a `?` that starts the query stays, as
  // dropping it changes nothing.
  function chatFragment(link) {
    const authority = /^[A-Za-z][A-Za-z0-9+.-]*:(\/\/[^/?#]*)?/.exec(link);
    const start = authority ? authority[0].length : 0;
    const escape = (c) => "%" + c.charCodeAt(0).toString(16).toUpperCase().padStart(2, "0");
    let rest = link.slice(start).replace(/[^A-Za-z0-9!$&'()*+,\-./:;=?@_~%#]/g, escape);
    const last = rest.slice(-1);
    if (/[.,:;!*_~'")\]]/.test(last) || (last === "?" && rest.indexOf("?") < rest.length - 1)) {
      rest = rest.slice(0, -1) + escape(last);
    }
    return link.slice(0, start) + rest;
  }

  const htmlAttribute = (text) => text.replace(/&/g, "&amp;").replace(/"/g, "&quot;").replace(/</g, "&lt;").replace(/>/g, "&gt;");
  const htmlText = (text) => text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;");

  // Where the page is hosted: the field, else the page's own address when
  // a web server gave it; from a file there is none, and it is asked for.
  function hostAddress() {
    const typed = $("build-page").value.trim();
    if (typed) {
      try {
        const url = new URL(typed);
        if (url.protocol === "https:" || url.protocol === "http:") {
          url.hash = "";
          return { address: url.href };
        }
      } catch {
        // Reported below.
      }
      return { error: "Write the page's full address, starting with https:// (or http://)." };
    }
    if (location.protocol === "https:" || location.protocol === "http:") return { address: location.origin + location.pathname };
    return { missing: true };
  }

  // The page runs on Windows PCs only; a phone or another system is told.
  function onWindowsPC() {
    const data = navigator.userAgentData;
    const platform = (data && data.platform) || navigator.platform || "";
    const mobile = (data && data.mobile) || /Mobi|Android|iPhone|iPad/i.test(navigator.userAgent);
    return /^Win/i.test(platform) && !mobile;
  }

  async function copy(text) {
    try {
      await navigator.clipboard.writeText(text);
      return true;
    } catch {
      const area = element("textarea");
      area.value = text;
      document.body.append(area);
      area.select();
      const done = document.execCommand("copy");
      area.remove();
      return done;
    }
  }

  async function loadChecker() {
    try {
      if (typeof WebAssembly !== "object") throw new Error("it has no WebAssembly, or WebAssembly is turned off");
      checker = await BranchletChecker.load(BranchletChecker.decodeBase64(BRANCHLET_MODULE));
      window.branchletChecker = checker;
      $("module-size").textContent = Math.round(checker.moduleSize / 1024) + " KiB";
    } catch (error) {
      checker = null;
      checkerProblem = "This browser cannot run the page's link checker (" + error.message + "), so the page " +
        "cannot tell what Branchlet will do with a link. The link is shown with every character outside plain " +
        "ASCII escaped.";
      $("no-checker").textContent = checkerProblem;
      $("no-checker").hidden = false;
    }
  }

  function setUpChecker() {
    const input = $("check-input");
    const byLines = $("check-lines");
    const announce = announcer($("check-summary"));
    let pasted = null;
    const holdPasted = (text) => {
      pasted = text;
      $("check-pasted").hidden = text === null;
      $("check-pasted-text").textContent =
        text === null ? "" : "A pasted text of " + text.length.toLocaleString("en") + " characters is checked in full " +
        "below; it is too long to edit here. Typing replaces it.";
    };
    const checkNow = () => {
      const results = $("check-results");
      results.replaceChildren();
      const value = pasted !== null ? pasted : input.value;
      if (value === "") {
        announce("");
        return;
      }
      // One line, one link: the lines that hold more than white space, up to
      // a number the page can show at once.
      const links = byLines.checked ? value.split(/\r\n|\n|\r/).filter((line) => line.trim() !== "") : [value];
      const verdicts = [];
      for (const link of links.slice(0, MAX_LINES)) {
        const container = element("div");
        const judged = judge(link);
        render(container, judged);
        verdicts.push(summary(judged));
        if (byLines.checked) container.prepend(linkNode("p", "checked-link shown", link));
        results.append(container);
      }
      if (links.length > MAX_LINES) {
        results.append(element("p", "cut", "Only the first " + MAX_LINES + " of " + links.length + " links are checked."));
      }
      const accepted = verdicts.filter((v) => v.startsWith("Accepted")).length;
      announce(verdicts.length === 1 ? verdicts[0]
        : verdicts.length + " links checked: " + accepted + " accepted, " + (verdicts.length - accepted) + " not.");
    };
    input.addEventListener("paste", (event) => {
      const text = event.clipboardData ? event.clipboardData.getData("text/plain") : "";
      if (text.length <= BIG_PASTE) return;
      event.preventDefault();
      input.value = "";
      holdPasted(text);
      checkNow();
    });
    input.addEventListener("input", () => {
      holdPasted(null);
      checkNow();
    });
    $("check-clear").addEventListener("click", () => {
      holdPasted(null);
      input.value = "";
      checkNow();
      input.focus();
    });
    byLines.addEventListener("change", checkNow);
    checkNow();
  }

  // The builder's fields, by their key in the page's address.
  const fieldIDs = { appid: "build-appid", branch: "build-branch", args: "build-args", text: "build-text", host: "build-page" };

  // The query the builder's fields were last read from or written to.
  let fieldsSearch = null;

  function loadFields() {
    fieldsSearch = location.search;
    const query = new URLSearchParams(location.search);
    for (const [key, id] of Object.entries(fieldIDs)) {
      const field = $(id);
      field.value = query.has(key) ? query.get(key) : field.defaultValue;
    }
  }

  function fieldsQuery(values) {
    const query = new URLSearchParams();
    for (const [key, value] of Object.entries(values)) if (value !== "") query.set(key, value);
    const text = query.toString();
    return location.pathname + (text ? "?" + text : "");
  }

  function setUpBuilder() {
    const announce = announcer($("build-summary"));
    const copyText = {};
    let saveTimer = 0;
    // The fields go into the page's address a moment after typing stops:
    // the browser limits how often a page may rewrite its address.
    const saveFields = () => {
      clearTimeout(saveTimer);
      saveTimer = setTimeout(() => {
        const values = {};
        for (const [key, id] of Object.entries(fieldIDs)) {
          const field = $(id);
          values[key] = field.value === field.defaultValue && key === "text" ? "" : field.value;
        }
        history.replaceState(history.state, "", fieldsQuery(values) + location.hash);
        fieldsSearch = location.search;
      }, 300);
    };
    const fieldMessage = (id, text) => {
      const node = $(id + "-error");
      node.textContent = text;
      node.hidden = text === "";
      $(id).setAttribute("aria-invalid", text === "" ? "false" : "true");
    };
    const offer = (id, text) => {
      copyText[id] = text;
      document.querySelector(`button[data-copy="${id}"]`).disabled = text === null;
    };
    const showOutput = (id, text, instead) => {
      if (text === null) $(id).replaceChildren(element("span", "cut", instead));
      else $(id).replaceChildren(linkNode("span", "", text));
    };

    const build = () => {
      const appID = $("build-appid").value.trim();
      const branch = $("build-branch").value.trim();
      const args = $("build-args").value;
      const warning = $("build-args-warning");
      warning.hidden = true;
      $("build-output").hidden = appID === "";
      if (appID === "") {
        fieldMessage("build-appid", "");
        announce("");
        return;
      }
      const rules = checker !== null;
      const appIDBad = rules && !checker.appIDRule(appID);
      const branchBad = rules && branch !== "" && !checker.branchRule(branch);
      fieldMessage("build-appid", appIDBad
        ? "Refused: an AppID is 1 to 10 of the digits 0 to 9, nothing else (this field holds " + displayed(appID)[0] + ")."
        : "");
      fieldMessage("build-branch", branchBad
        ? "Refused: a branch name is 1 to 64 of the letters A to Z and a to z, the digits 0 to 9, '.', '_' and '-' " +
          "(this field holds " + displayed(branch)[0] + ")."
        : "");

      const query = [];
      if (branch) query.push(new URLSearchParams([["branch", branch]]).toString());
      if (args.trim()) query.push(new URLSearchParams([["args", args]]).toString());
      const link = "branchlet://run/" + appID + (query.length ? "?" + query.join("&") : "");
      const judged = judge(link);
      const { reading, result } = judged;
      render($("build-result"), judged);
      const t = result && result.accepted ? result.text : null;
      // Offered only when every field passed and Branchlet reads back exactly
      // the fields: nothing in one field can move into another.
      const good = rules && !appIDBad && !branchBad && t !== null && reading.handed === link &&
        t.appID === appID && t.branch === branch;
      $("build-refused").hidden = good;

      if (t && encoder.encode(args.trim()).length > MAX_ARGS_BYTES) {
        warning.replaceChildren(element("p", "", "Branchlet keeps only the first " + MAX_ARGS_BYTES + " bytes of the " +
          "arguments; the rest is cut. The game gets:"), shown("code", "shown", t.argsShown));
        warning.hidden = false;
      }

      const host = hostAddress();
      fieldMessage("build-page", host.error || "");
      const text = $("build-text").value || link;
      const fragment = chatFragment(link);
      const landingAddress = host.address ? host.address + "#" + fragment : null;
      const noHost = host.error ? "Correct the address of this page above."
        : "Type the address where this page will be hosted above; it is part of this address.";
      showOutput("build-link", link);
      offer("build-link", good ? link : null);
      const snippet = '<a href="' + htmlAttribute(link) + '">' + htmlText(text) + "</a>";
      showOutput("build-html", snippet);
      offer("build-html", good ? snippet : null);
      const landingSnippet = landingAddress && '<a href="' + htmlAttribute(landingAddress) + '">' + htmlText(text) + "</a>";
      showOutput("build-landing-html", landingSnippet, noHost);
      offer("build-landing-html", good ? landingSnippet : null);
      showOutput("build-chat", landingAddress, noHost);
      offer("build-chat", good ? landingAddress : null);
      $("build-preview").hidden = !good;
      $("build-preview").href = "#" + fragment;
      $("copy-status").textContent = "";
      announce(good ? summary(judged) : "Refused: correct the fields marked.");
    };
    for (const id of Object.values(fieldIDs)) {
      $(id).addEventListener("input", () => {
        build();
        saveFields();
      });
    }
    $("build-form").addEventListener("submit", (event) => event.preventDefault());
    for (const button of document.querySelectorAll("button.copy")) {
      button.addEventListener("click", async () => {
        const text = copyText[button.dataset.copy];
        if (text === null || text === undefined) return;
        const done = await copy(text);
        $("copy-status").textContent = done ? "Copied." : "Could not copy: select the text and copy it by hand.";
      });
    }
    return build;
  }

  function setUpLanding(build) {
    const openButton = $("landing-open");
    const actions = $("landing-actions");
    // The link the button opens once armed: exactly the text the browser
    // hands over, which is what the page shows the result of.
    let armed = null;
    let armTimer = 0;
    const disarm = () => {
      clearTimeout(armTimer);
      armed = null;
      openButton.disabled = true;
    };
    openButton.addEventListener("click", () => {
      // A fragment changed since it was shown: show the new one, open nothing.
      if (!armed || framed || fragmentLink() !== armed.written) {
        showMode();
        return;
      }
      window.location.href = armed.handed;
    });
    const toBuilder = (href) => {
      history.pushState(null, "", href);
      loadFields();
      build();
      showMode();
    };
    $("landing-to-checker").addEventListener("click", (event) => {
      event.preventDefault();
      toBuilder(location.pathname + location.search);
      $("checker-title").scrollIntoView();
    });
    $("landing-edit").addEventListener("click", (event) => {
      event.preventDefault();
      toBuilder($("landing-edit").getAttribute("href"));
      $("builder-title").scrollIntoView();
    });

    function showMode() {
      disarm();
      const written = fragmentLink();
      const landing = written !== "";
      $("landing").hidden = !landing;
      $("checker").hidden = landing;
      $("builder").hidden = landing;
      document.title = defaultTitle;
      if (!landing) return;
      const judged = judge(written);
      const { reading, result } = judged;
      document.title = titleOf(judged);
      $("landing-link").replaceChildren(linkNode("span", "", written));
      $("landing-reading").hidden = reading.handed === null || reading.handed === written;
      $("landing-handed").replaceChildren(linkNode("span", "", reading.handed || ""));
      const container = $("landing-result");
      render(container, judged, false);
      // The button comes right after what the link does in plain words, so
      // that a phone shows both before the box texts.
      const words = container.querySelector(".verdict + p");
      if (words) words.after(actions);
      else container.append(actions);
      $("landing-platform").hidden = onWindowsPC();
      $("landing-framed").hidden = !framed;
      $("landing-alone").href = location.href;
      const accepted = result && result.accepted ? result.text : null;
      $("landing-edit").hidden = accepted === null;
      if (accepted) {
        $("landing-edit").href = fieldsQuery({ appid: accepted.appID, branch: accepted.branch, args: accepted.args, text: "", host: "" });
      }
      if (accepted && !framed) {
        armTimer = setTimeout(() => {
          if (fragmentLink() !== written) return;
          armed = { written, handed: reading.handed };
          openButton.disabled = false;
        }, ARM_DELAY_MS);
      }
    }
    // Following one of the page's own anchors keeps the mode it is in.
    const ownAnchor = () => document.getElementById(location.hash.slice(1)) !== null;
    window.addEventListener("hashchange", () => {
      if (!ownAnchor()) showMode();
    });
    // Back and forward: the fields of that address, when they differ.
    window.addEventListener("popstate", () => {
      if (location.search !== fieldsSearch) {
        loadFields();
        build();
      }
      if (!ownAnchor()) showMode();
    });
    showMode();
  }

  async function start() {
    await loadChecker();
    loadFields();
    setUpChecker();
    const build = setUpBuilder();
    build();
    setUpLanding(build);
    document.body.dataset.ready = "true";
  }

  window.branchletPage = start();
})();
