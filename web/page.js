// The page: the checker, the builder, the landing mode for a link in the
// fragment, and the help, each set up by its own script over the shared
// one (page-shared.js).
"use strict";

window.branchletPage = (async () => {
  const page = BranchletPage;
  await page.loadChecker();
  page.setUpHelp();
  page.setUpChecker();
  const builder = page.setUpBuilder();
  page.setUpLanding(builder);
  document.body.dataset.ready = "true";
})();
