// The builder: the link from its fields, the HTML snippets, and the chat
// address of the landing mode. It offers a link only when every engine
// hands it over unchanged and Branchlet reads back exactly the fields.
"use strict";

BranchletPage.setUpBuilder = () => {
  const { $, state, element, shown, displayed, linkNode, judge, render, summary, announcer, htmlAttribute, htmlText, fieldIDs, fieldsQuery } =
    BranchletPage;
  const announce = announcer($("build-summary"));
  const copyText = {};
  let saveTimer = 0;
  // The query the fields were last read from or written to.
  let fieldsSearch = null;

  function loadFields() {
    fieldsSearch = location.search;
    const query = new URLSearchParams(location.search);
    for (const [key, id] of Object.entries(fieldIDs)) {
      const field = $(id);
      field.value = query.has(key) ? query.get(key) : field.defaultValue;
    }
  }

  // The link as a fragment that the renderers of chat services and forums
  // keep whole: in the path, query and fragment (where Branchlet decodes
  // escapes) every character but the ASCII letters and digits, the
  // separators `/ ? & = %` and the form blank `+`, becomes a %-escape, so no renderer finds markup
  // (`*`, `_`, `~`, backticks, brackets) or trailing punctuation (`.`, `!`,
  // `'`, `)`) in it. The landing mode reads the fragment back exactly: the
  // browser's reading of a branchlet:// link leaves these escapes as they
  // are, and Branchlet decodes them.
  function chatFragment(link) {
    const authority = /^[A-Za-z][A-Za-z0-9+.-]*:(\/\/[^/?#]*)?/.exec(link);
    const start = authority ? authority[0].length : 0;
    const escape = (c) => "%" + c.charCodeAt(0).toString(16).toUpperCase().padStart(2, "0");
    return link.slice(0, start) + link.slice(start).replace(/[^A-Za-z0-9/?&=%+]/g, escape);
  }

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
  const query = (pairs) => pairs.length ? "?" + new URLSearchParams(pairs).toString() : "";
  // The error box Branchlet shows for a link of this one field, and the
  // field as the page shows a link.
  const refusalOf = (link, field) => {
    const result = state.checker.check(link);
    const message = result.accepted || result.unavailable ? "Branchlet does not accept it." : result.text.message;
    return "Refused: " + message + " (this field holds " + displayed(field)[0] + ").";
  };

  const build = () => {
    const checker = state.checker;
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
    fieldMessage("build-appid", appIDBad ? refusalOf("branchlet://run/" + encodeURIComponent(appID), appID) : "");
    fieldMessage("build-branch", branchBad ? refusalOf("branchlet://run/1" + query([["branch", branch]]), branch) : "");

    const pairs = [];
    if (branch) pairs.push(["branch", branch]);
    if (args.trim()) pairs.push(["args", args]);
    const link = "branchlet://run/" + appID + query(pairs);
    const judged = judge(link);
    const { result } = judged;
    render($("build-result"), judged);
    const t = result && result.accepted ? result.text : null;
    // Offered only when every field passed, every engine hands the link
    // over as it is, and Branchlet reads back exactly the fields: nothing in
    // one field can move into another.
    const good = rules && !appIDBad && !branchBad && t !== null && judged.stable && t.appID === appID && t.branch === branch;
    $("build-refused").hidden = good;

    if (t && t.argsCut === "1") {
      warning.replaceChildren(element("p", "", "Branchlet keeps only the beginning of these arguments and cuts the " +
        "rest. The game gets:"), shown("code", "shown", t.argsShown));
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
  loadFields();
  build();
  // The landing mode hands over to the builder at an address of its own.
  return {
    show(href) {
      history.pushState(null, "", href);
      loadFields();
      build();
    },
    // Back and forward: the fields of that address, when they differ.
    reload() {
      if (location.search === fieldsSearch) return;
      loadFields();
      build();
    },
  };
};
