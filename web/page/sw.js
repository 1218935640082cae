// The page's service worker: it keeps a copy of every file of the page, and serves the copy
// when the server cannot be reached, so that after the first visit the page starts and plays
// offline in either variant. The server comes first while it answers, so a new build is seen
// at once.
const CACHE = "tobrik-page"

// Every file the page needs to start and to play both variants, kept when the worker installs:
// the page loads a variant's pieces only when a game of it is shown, so a first visit in
// normal chess would not have fetched the Knightmate pieces. The board library's modules are
// those app.js imports and theirs.
const PAGE_FILES = [
  "./", "app.js", "engine-client.js", "worker.js", "style.css", "icon.svg", "manifest.webmanifest",
  "pieces/standard.svg", "pieces/knightmate.svg", "engine/tobrik.js", "engine/tobrik.wasm",
  ...["chessboard.css", "extensions/markers/markers.css", "extensions/markers/markers.svg",
    "extensions/promotion-dialog/promotion-dialog.css", "extensions/arrows/arrows.css",
    "extensions/arrows/arrows.svg"].map((file) => "lib/cm-chessboard/assets/" + file),
  ...["Chessboard.js", "model/ChessboardState.js", "model/Position.js", "model/Extension.js",
    "view/ChessboardView.js", "view/VisualMoveInput.js", "view/PositionAnimationsQueue.js",
    "lib/Utils.js", "lib/Svg.js", "extensions/markers/Markers.js",
    "extensions/promotion-dialog/PromotionDialog.js", "extensions/arrows/Arrows.js"]
    .map((file) => "lib/cm-chessboard/src/" + file)
]

// Past the browser's HTTP cache, so that a new build's worker keeps the new build's files.
self.addEventListener("install", (event) => event.waitUntil(caches.open(CACHE)
  .then((cache) => cache.addAll(PAGE_FILES.map((file) => new Request(file, {cache: "reload"}))))
  .then(() => self.skipWaiting())))
self.addEventListener("activate", (event) => event.waitUntil(self.clients.claim()))

// The page names the files it loaded before this worker came (all in PAGE_FILES unless the
// board library has grown): they are fetched and kept too.
self.addEventListener("message", (event) => {
  if (!event.data || event.data.type !== "keep") return
  const port = event.ports[0]
  const files = event.data.files.filter((url) => new URL(url).origin === self.location.origin)
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(files)).then(
    () => port && port.postMessage({ok: true, count: files.length}),
    (error) => port && port.postMessage({ok: false, error: String(error)})))
})

self.addEventListener("fetch", (event) => {
  const request = event.request
  if (request.method !== "GET" || new URL(request.url).origin !== self.location.origin) return
  event.respondWith(fetch(request).then((response) => {
    if (response.ok) {
      const copy = response.clone()
      event.waitUntil(caches.open(CACHE).then((cache) => cache.put(request, copy)))
    }
    return response
  }, async (error) => {
    // No server: the copy kept, the page itself for any address of it.
    const cache = await caches.open(CACHE)
    const kept = await cache.match(request, {ignoreSearch: request.mode === "navigate"}) ||
      (request.mode === "navigate" ? await cache.match(new URL("./", self.location.href).href) ||
        await cache.match(new URL("index.html", self.location.href).href) : undefined)
    if (kept) return kept
    throw error
  }))
})
