// ---- Fragments fetched later ---------------------------------------------
// The page sent at start holds the shell and the viewer. Every other fragment
// (LATER_FRAGMENTS, written by the build) is fetched from
// /fragments/<name>.html and run, in the list's order, once the first page is
// drawn, or at once when the page needs one earlier. Until they all have run
// (a fragment's functions may use a later one's), each of their velno*
// functions is a stand-in that keeps the call and asks for the fragments; the
// kept calls are then made in the order they came.
const laterFragmentAnchor = document.currentScript;  // later styles and markup go before the page's script
const laterFragments = new Map(LATER_FRAGMENTS.map(([name, functions]) => [name, { functions, loaded: false }]));
const laterHooks = [];  // run once they all have run, before the kept calls
const laterCalls = [];  // {fragment, name, args}, in the order they came
let laterLoading = null;  // every later fragment run; null before the first ask and after a failure
let laterFailures = 0;
const LATER_RETRIES = 5;
const LATER_RETRY_MS = 300;
const LATER_NO_DOCUMENT_MS = 50;
const LATER_NO_FRAME_MS = 1000;

for (const [fragment, { functions }] of laterFragments) {
  for (const name of functions) {
    const standIn = (...args) => {
      laterCalls.push({ fragment, name, args });
      loadLaterFragments().catch(() => {});
    };
    standIn.laterStandIn = true;
    window[name] = standIn;
  }
}

function laterFragmentsLoaded() {
  return [...laterFragments.values()].every((fragment) => fragment.loaded);
}

// Runs fn once every later fragment has run (at once when they have), before
// the kept calls.
function whenLaterFragmentsLoaded(fn) {
  if (laterFragmentsLoaded()) fn();
  else laterHooks.push(fn);
}

// Once every later fragment has run: the page's texts in the language of the
// moment (the new markup's too), the hooks, then the kept calls in order.
function laterFragmentsCame() {
  try { applyLocaleTexts(); } catch (e) { console.error('[fragments] ' + String(e), e); }
  for (const hook of laterHooks.splice(0)) {
    try { hook(); } catch (e) { console.error('[fragments] ' + String(e), e); }
  }
  while (laterCalls.length > 0) {
    const { fragment, name, args } = laterCalls.shift();
    const fn = window[name];
    if (typeof fn !== 'function' || fn.laterStandIn) {
      console.error('[fragments] ' + fragment + ' did not define ' + name);
      continue;
    }
    try { fn(...args); } catch (e) { console.error('[fragments] ' + name + ': ' + String(e), e); }
  }
}

// A fragment that does not come is reported with its answer's text, or its
// status when the answer has none.
async function fetchLaterFragment(name) {
  const resp = await fetchPageServer('/fragments/' + name + '.html', {});
  if (!resp.ok) {
    let text = '';
    try { text = await resp.text(); } catch (_) {}
    throw new Error(name + ': ' + (text || answerStatusText(resp)));
  }
  return await resp.text();
}

// Puts the fragment's styles and markup into the page, then runs its script
// (a script element made from text runs as it is inserted).
function runLaterFragment(name, text) {
  const fragment = laterFragments.get(name);
  const template = document.createElement('template');
  template.innerHTML = text;
  const scripts = [...template.content.querySelectorAll('script')];
  for (const script of scripts) script.remove();
  const parent = laterFragmentAnchor.parentNode;
  parent.insertBefore(template.content, laterFragmentAnchor);
  for (const source of scripts) {
    const script = document.createElement('script');
    script.textContent = source.textContent;
    parent.insertBefore(script, laterFragmentAnchor);
  }
  fragment.loaded = true;
}

// Fetches every later fragment not yet run, all at once, and runs them in the
// list's order; resolves when all have run.
function loadLaterFragments() {
  if (laterLoading) return laterLoading;
  const names = [...laterFragments].filter(([, fragment]) => !fragment.loaded).map(([name]) => name);
  const texts = names.map(fetchLaterFragment);
  for (const text of texts) text.catch(() => {});
  const loading = (async () => {
    for (let i = 0; i < names.length; i++) runLaterFragment(names[i], await texts[i]);
    laterFragmentsCame();
  })();
  loading.catch((e) => {
    // Asked again a little later, and by the next call that needs a fragment;
    // the kept calls stay kept meanwhile.
    if (laterLoading === loading) laterLoading = null;
    console.error('[fragments] ' + String(e));
    laterFailures++;
    if (laterFailures <= LATER_RETRIES) {
      setTimeout(() => loadLaterFragments().catch(() => {}), LATER_RETRY_MS * laterFailures);
    }
  });
  laterLoading = loading;
  return loading;
}

// Resolves once what is drawn now is on screen: after the frame that paints it
// and the next one (which begins only once the one before has been shown),
// when the page's thread is next idle; never on the turn that drew it. A page
// whose frames do not come (its window not shown) goes on after a second.
function afterPresented() {
  return new Promise((resolve) => {
    const idle = () => {
      if (typeof requestIdleCallback === 'function') requestIdleCallback(resolve, { timeout: LATER_NO_FRAME_MS });
      else setTimeout(resolve, 0);
    };
    requestAnimationFrame(() => requestAnimationFrame(idle));
    setTimeout(resolve, LATER_NO_FRAME_MS);
  });
}

// The fragments, once what is drawn now is on screen.
function loadLaterFragmentsOnceShown() {
  return afterPresented().then(loadLaterFragments);
}

// A click on the toolbar before the later fragments have run waits for them:
// some of its buttons' handlers come with them.
document.addEventListener('click', (e) => {
  const button = e.target instanceof Element ? e.target.closest('.toolbar button') : null;
  if (!button || laterFragmentsLoaded()) return;
  e.preventDefault();
  e.stopImmediatePropagation();
  loadLaterFragments().then(() => button.click(), () => {});
}, true);

if (isPrintWindow || isMergeWindow) {
  // Their first view is a later fragment's.
  loadLaterFragments().catch(() => {});
} else {
  // The viewer asks for them once the first page is drawn. The native side's
  // start script gives the page its document within 25 ms of the page being
  // able to take it; with none by then, they come once the empty view is on
  // screen.
  window.addEventListener('load', () => {
    setTimeout(() => afterPresented().then(() => {
      if (!currentFileName) loadLaterFragments().catch(() => {});
    }), LATER_NO_DOCUMENT_MS);
  });
}
