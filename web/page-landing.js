// The landing mode: the link in the fragment, what a click hands over and
// what Branchlet does with it, and the one button that opens it. The button
// opens a link only when every engine hands it over exactly as written, and
// only once the page has stood in front of the player for a moment.
"use strict";

BranchletPage.setUpLanding = (builder) => {
  const { $, state, linkNode, judge, render, titleOf, asking, fieldsQuery, defaultTitle } = BranchletPage;
  // The button opens nothing until the page has been visible and focused,
  // the link unchanged, this long without a break: a link swapped just
  // before a click, or a page raised under a click (a pop-under), is never
  // the one opened.
  const ARM_DELAY_MS = 1000;
  const openButton = $("landing-open");
  const actions = $("landing-actions");
  const framed = (() => {
    try {
      return window.self !== window.top;
    } catch {
      return true;
    }
  })();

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

  // What the button may open once armed ({ written, text }), or null.
  let candidate = null;
  // What it opens now.
  let armed = null;
  let armTimer = 0;
  const seen = () => document.visibilityState === "visible" && document.hasFocus();
  // Every break (hidden, unfocused, a new link) disarms the button and
  // starts the delay again from the next moment the page is seen.
  const restartDelay = () => {
    clearTimeout(armTimer);
    armed = null;
    openButton.disabled = true;
    if (!candidate || !seen()) return;
    const waiting = candidate;
    armTimer = setTimeout(() => {
      if (candidate !== waiting || !seen() || fragmentLink() !== waiting.written) return;
      armed = waiting;
      openButton.disabled = false;
    }, ARM_DELAY_MS);
  };
  document.addEventListener("visibilitychange", restartDelay);
  for (const type of ["focus", "blur", "pageshow", "pagehide"]) window.addEventListener(type, restartDelay);

  openButton.addEventListener("click", () => {
    // A fragment changed since it was shown: show the new one, open nothing.
    if (!armed || framed || !seen() || fragmentLink() !== armed.written) {
      showMode();
      return;
    }
    window.location.href = armed.text;
  });
  const toBuilder = (href) => {
    builder.show(href);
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

  // What a result does, in a few words, to compare two readings of a link.
  const gist = (result) => {
    if (!result || result.unavailable) return "";
    if (!result.accepted) return "a link Branchlet refuses";
    const t = result.text;
    return "App " + t.appID + (t.branchToSet ? " on branch '" + t.branchToSet + "'" : "") +
      (t.args ? " with the arguments " + t.argsShown : "");
  };

  // Why the button stays off, or "" when it arms.
  function whyOff(judged, platform) {
    if (framed || platform.system === "other") return "";
    if (judged.reading === null || judged.limit) return "";
    if (!judged.stable) {
      const asWritten = state.checker ? gist(state.checker.check(judged.written)) : "";
      const handed = judged.texts.map((t) => gist(t.result)).filter((g) => g !== "");
      const differs = asWritten !== "" && handed.some((g) => g !== asWritten)
        ? " As written it reads as " + asWritten + ", but a click hands Branchlet " + [...new Set(handed)].join(", or ") + "."
        : "";
      return "The button stays off: browsers hand Branchlet another text than this link as written (shown above), " +
        "so the page cannot promise what a click does." + differs + " Ask whoever sent it for a link that " +
        "every browser hands over unchanged (the page's builder makes one).";
    }
    return "";
  }

  // The note under the button, as the plan asks or does not.
  function noteFor(t) {
    const ask = asking(t);
    return "Nothing is opened until you press the button; it turns on once this page has been in front of you for a " +
      "moment. Your browser then asks whether to let Branchlet open the link, " +
      (ask === "always" ? "and Branchlet shows you what it will do and asks again before it switches or launches anything."
        : ask === "never" ? "and Branchlet then starts the game at once, without asking again."
        : "and Branchlet asks again before it switches the branch; if the game is already on it, it starts at once.");
  }

  function showMode() {
    candidate = null;
    restartDelay();
    const written = fragmentLink();
    const landing = written !== "";
    $("landing").hidden = !landing;
    $("checker").hidden = landing;
    $("builder").hidden = landing;
    document.title = defaultTitle;
    if (!landing) return;
    const judged = judge(written);
    const { result } = judged;
    document.title = titleOf(judged);
    $("landing-link").replaceChildren(linkNode("span", "", written));
    const container = $("landing-result");
    render(container, judged);
    // The button comes right after what the link does in plain words (or
    // after the texts the browsers hand over), so that a phone shows both
    // before the box texts.
    const anchor = container.querySelector(".reading") || container.querySelector(".verdict + p");
    if (anchor) anchor.after(actions);
    else container.append(actions);
    const platform = BranchletPage.platform();
    $("landing-platform").textContent = platform.notice;
    $("landing-platform").hidden = platform.notice === "";
    $("landing-framed").hidden = !framed;
    $("landing-alone").href = location.href;
    const off = whyOff(judged, platform);
    $("landing-off").textContent = off;
    $("landing-off").hidden = off === "";
    const accepted = judged.stable && result && result.accepted ? result.text : null;
    $("landing-open-note").textContent = accepted ? noteFor(accepted) : "";
    $("landing-open-note").hidden = !accepted;
    $("landing-edit").hidden = accepted === null;
    if (accepted) {
      $("landing-edit").href = fieldsQuery({ appid: accepted.appID, branch: accepted.branch, args: accepted.args, text: "", host: "" });
    }
    if (accepted && !framed && platform.system !== "other") {
      candidate = { written, text: judged.texts[0].text };
      restartDelay();
    }
  }
  // Following one of the page's own anchors keeps the mode it is in.
  const ownAnchor = () => document.getElementById(location.hash.slice(1)) !== null;
  window.addEventListener("hashchange", () => {
    if (!ownAnchor()) showMode();
  });
  window.addEventListener("popstate", () => {
    builder.reload();
    if (!ownAnchor()) showMode();
  });
  showMode();
};
