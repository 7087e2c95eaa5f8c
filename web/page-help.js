// The help, and the one place that knows which systems Branchlet runs on:
// the landing mode's notice and its button follow what it says here.
"use strict";

BranchletPage.platform = () => {
  const data = navigator.userAgentData;
  const platform = (data && data.platform) || navigator.platform || "";
  const mobile = (data && data.mobile) || /Mobi|Android|iPhone|iPad/i.test(navigator.userAgent);
  if (mobile) return { system: "other", notice: BranchletPage.platformNotices.other };
  if (/^Win/i.test(platform)) return { system: "windows", notice: "" };
  if (/Linux/i.test(platform) && !/CrOS/.test(navigator.userAgent)) return { system: "linux", notice: BranchletPage.platformNotices.linux };
  return { system: "other", notice: BranchletPage.platformNotices.other };
};

BranchletPage.platformNotices = {
  linux: "On Linux the button opens the link in Branchlet for Linux: get the program branchlet from Branchlet's " +
    "release, and run ./branchlet --install once in the folder you saved it to. It runs on Linux PCs and in the " +
    "Steam Deck's desktop mode, beside a running Steam client.",
  other: "Branchlet runs on Windows PCs (64-bit Windows 10 or 11) and on Linux (also the Steam Deck's desktop " +
    "mode), beside Steam. On this device the button cannot start anything, so it stays off: open this page on " +
    "your PC.",
};

BranchletPage.setUpHelp = () => {};
