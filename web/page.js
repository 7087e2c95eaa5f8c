// The page: checker, builder, landing mode for a link in the fragment, and
// the help. Every text a link chose reaches the page through textContent,
// never as markup.
"use strict";

(() => {
  // Longer fields (a pasted megabyte) are shown cut, with the count of what
  // is left out; the check itself always runs on the whole text.
  const SHOWN_LIMIT = 4000;
  const MAX_LINES = 50;
  // A pasted text longer than this is checked in full but not put into the
  // text field: Chromium lays out megabytes in a field slowly, and
  // thousands of bidi controls take it seconds, or minutes, per change.
  const BIG_PASTE = 20000;
  const $ = (id) => document.getElementById(id);

  function element(tag, className, text) {
    const node = document.createElement(tag);
    if (className) node.className = className;
    if (text !== undefined) node.textContent = text;
    return node;
  }

  function shown(tag, className, text) {
    const node = element(tag, className);
    if (text.length <= SHOWN_LIMIT) {
      node.textContent = text;
    } else {
      node.append(text.slice(0, SHOWN_LIMIT));
      node.append(element("span", "cut", " … (" + (text.length - SHOWN_LIMIT) + " more characters, not shown)"));
    }
    return node;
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

  // What an accepted link will do, in plain words.
  function plan(t) {
    const app = "App " + t.appID;
    if (!t.branch) {
      return t.args
        ? "Branchlet asks once, showing the launch arguments, then starts " + app + " through Steam with them. " +
          "It does not change the game's branch."
        : "Branchlet starts " + app + " through Steam at once, without asking. It does not change the game's branch.";
    }
    const target = t.branch.toLowerCase() === "default" ? "public" : t.branch;
    return "Branchlet asks Steam which branch " + app + " is on. If it is on another one, Branchlet asks you " +
      "whether to switch it to '" + target + "', then switches and starts the game. If it is already on '" + target +
      "', " + (t.args ? "Branchlet asks once, because of the launch arguments, then starts it." : "it starts at once.");
  }

  function render(container, result) {
    container.replaceChildren();
    container.className = "result";
    if (!result) return;
    if (result.unavailable) {
      container.append(element("p", "verdict", "Not checked"), element("p", "", result.unavailable));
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
    const list = element("dl");
    const add = (term, node) => {
      const dd = element("dd");
      dd.append(node);
      list.append(element("dt", "", term), dd);
    };
    add("AppID", element("code", "", t.appID));
    add("Branch", t.branch ? element("code", "", t.branch) : element("span", "", "none (the game stays on its branch)"));
    add("Arguments", t.args ? shown("code", "wrap", t.argsShown) : element("span", "", "none"));
    add("Launch link", shown("code", "wrap", t.launchLink));
    container.append(element("p", "verdict", "Accepted"), element("p", "", plan(t)), list);
    if (t.question) {
      container.append(element("p", "", t.branch ? "The question when the game is on another branch:" : "The question:"),
        box(t.question, "Yes  No"));
    }
    if (t.questionOnBranch) {
      container.append(element("p", "", "The question when it is already on that branch:"), box(t.questionOnBranch, "Yes  No"));
    }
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

  function formEncode(key, value) {
    return new URLSearchParams([[key, value]]).toString();
  }

  function htmlAttribute(text) {
    return text.replace(/&/g, "&amp;").replace(/"/g, "&quot;").replace(/</g, "&lt;").replace(/>/g, "&gt;");
  }

  function htmlText(text) {
    return text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;");
  }

  function pageAddress() {
    const typed = $("build-page").value.trim();
    if (typed) return typed.split("#")[0];
    if (location.protocol === "http:" || location.protocol === "https:") return location.href.split("#")[0];
    return "https://example.org/branchlet.html";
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

  async function start() {
    const checker = await BranchletChecker.load(BranchletChecker.decodeBase64(BRANCHLET_MODULE));
    window.branchletChecker = checker;
    $("module-size").textContent = Math.round(checker.moduleSize / 1024) + " KiB";

    const input = $("check-input");
    const byLines = $("check-lines");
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
      if (value === "") return;
      // One line, one link: the lines that hold more than white space, up to
      // a number the page can show at once.
      const links = byLines.checked ? value.split(/\r\n|\n|\r/).filter((line) => line.trim() !== "") : [value];
      for (const link of links.slice(0, MAX_LINES)) {
        const container = element("div");
        render(container, checker.check(link));
        if (byLines.checked) container.prepend(shown("p", "checked-link wrap", link));
        results.append(container);
      }
      if (links.length > MAX_LINES) {
        results.append(element("p", "cut", "Only the first " + MAX_LINES + " of " + links.length + " links are checked."));
      }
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

    const build = () => {
      const appID = $("build-appid").value.trim();
      const branch = $("build-branch").value.trim();
      const args = $("build-args").value;
      $("build-output").hidden = appID === "";
      if (appID === "") return;
      const query = [];
      if (branch) query.push(formEncode("branch", branch));
      if (args.trim()) query.push(formEncode("args", args));
      const link = "branchlet://run/" + appID + (query.length ? "?" + query.join("&") : "");
      $("build-link").textContent = link;
      $("build-html").textContent = '<a href="' + htmlAttribute(link) + '">' + htmlText($("build-text").value || link) + "</a>";
      $("build-chat").textContent = pageAddress() + "#" + link;
      render($("build-result"), checker.check(link));
    };
    for (const id of ["build-appid", "build-branch", "build-args", "build-text", "build-page"]) {
      $(id).addEventListener("input", build);
    }
    $("build-form").addEventListener("submit", (event) => event.preventDefault());
    build();

    for (const button of document.querySelectorAll("button.copy")) {
      button.addEventListener("click", async () => {
        const done = await copy($(button.dataset.copy).textContent);
        $("copy-status").textContent = done ? "Copied." : "Could not copy: select the text and copy it by hand.";
      });
    }

    // Landing mode: the link is shown and checked; only the button opens
    // it, and only when Branchlet would accept it.
    let landingLink = null;
    const openButton = $("landing-open");
    const actions = $("landing-actions");
    openButton.addEventListener("click", () => {
      if (landingLink !== null) window.location.href = landingLink;
    });
    $("landing-to-checker").addEventListener("click", (event) => {
      event.preventDefault();
      history.pushState(null, "", location.pathname + location.search);
      showMode();
    });
    function showMode() {
      const link = fragmentLink();
      const landing = link !== "";
      $("landing").hidden = !landing;
      $("checker").hidden = landing;
      $("builder").hidden = landing;
      landingLink = null;
      openButton.disabled = true;
      if (!landing) return;
      $("landing-link").replaceChildren(shown("span", "", link));
      const result = checker.check(link);
      render($("landing-result"), result);
      // The button comes right after what the link does in plain words, so
      // that a phone shows both before the box texts.
      $("landing-result").querySelector(".verdict + p").after(actions);
      if (result.accepted) {
        landingLink = link;
        openButton.disabled = false;
      }
    }
    // Following one of the page's own anchors keeps the mode it is in.
    window.addEventListener("hashchange", () => {
      if (!document.getElementById(location.hash.slice(1))) showMode();
    });
    showMode();
    document.body.dataset.ready = "true";
  }

  window.branchletPage = start().catch((error) => {
    const note = element("p", "verdict", "The link checker could not start in this browser: " + error.message);
    document.querySelector("main").prepend(note);
    throw error;
  });
})();
