// The page's service worker: it keeps a copy of every file of the page it sees, and serves
// the copy when the server cannot be reached, so that after the first visit the page starts
// and plays offline. The server comes first while it answers, so a new build is seen at once.
const CACHE = "tobrik-page"

self.addEventListener("install", () => self.skipWaiting())
self.addEventListener("activate", (event) => event.waitUntil(self.clients.claim()))

// The page names the files it loaded before this worker came: they are fetched and kept.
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
