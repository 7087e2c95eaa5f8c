// The checker: a pasted or typed link (or one a line), judged as a click
// hands it over.
"use strict";

BranchletPage.setUpChecker = () => {
  const { $, element, linkNode, judge, render, summary, announcer } = BranchletPage;
  const MAX_LINES = 50;
  // A pasted text longer than this is checked in full but not put into the
  // text field: Chromium lays out megabytes in a field slowly, and
  // thousands of bidi controls take it seconds, or minutes, per change.
  const BIG_PASTE = 20000;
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
};
