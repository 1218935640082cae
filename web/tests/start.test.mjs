// How the page starts: the engine fetched and compiled once for all its workers, and, where it
// cannot start (opened from a file, or served with types that are not the files' own), a
// page that says why instead of loading for ever. Screenshots go to build-web/screenshots/.
import assert from "node:assert/strict"
import path from "node:path"
import {after, before, describe, test} from "node:test"
import {
  clickMove, launch, moveList, openPage, screenshot, serve, serveWithTypes, setStrength, settled, settledBoard, site
} from "./support.mjs"

let server, browser

before(async () => {
  server = await serve()
  browser = await launch()
})

after(async () => {
  if (browser) await browser.close()
  if (server) server.close()
})

// A page in a context of its own (nothing cached from another), and the requests it makes.
async function freshPage(url, wait = true) {
  const context = await browser.createBrowserContext()
  const page = await context.newPage()
  await page.setViewport({width: 1200, height: 920})
  page.requested = []
  page.on("request", (r) => page.requested.push(r.url()))
  page.errors = []
  page.on("pageerror", (e) => page.errors.push(e.message))
  if (wait) {
    await page.goto(url, {waitUntil: "load"})
    await page.waitForSelector("body[data-ready=true]", {timeout: 30000})
  }
  return {page, close: () => context.close()}
}

// The types a server should give the page's files.
const TYPES = {".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".svg": "image/svg+xml",
  ".wasm": "application/wasm"}
const typeOf = (name) => TYPES[path.extname(name)] || "application/octet-stream"

const requestsOf = (page, file) => page.requested.filter((u) => new URL(u).pathname === `/engine/${file}`).length

describe("starting the engine", {timeout: 120000}, () => {
  test("the engine is fetched and compiled once for every worker of the page", async () => {
    const {page, close} = await freshPage(server.url)
    try {
      // Workers are dropped and new ones started: by Move now and by Take back.
      await setStrength(page, {movetime: 10})
      await settledBoard(page)
      await clickMove(page, "e2e4")
      await page.waitForSelector("#move-now:not([disabled])", {timeout: 10000})
      await page.click("#move-now")
      await settledBoard(page)
      await clickMove(page, "d2d4")
      await page.waitForSelector("#status[data-state=thinking]")
      await page.click("#takeback")
      await settled(page)
      await setStrength(page, {movetime: 0.1})
      await clickMove(page, "g1f3")
      await page.waitForFunction(() => document.querySelectorAll("#moves .move[data-uci]").length === 4)
      await settled(page)
      assert.equal((await moveList(page)).length, 4)
      assert.ok(page.requested.filter((u) => u.endsWith("/worker.js")).length >= 4, "four workers at least")
      assert.equal(requestsOf(page, "tobrik.wasm"), 1)
      assert.equal(requestsOf(page, "tobrik.js"), 1)
      assert.deepEqual(page.errors, [])
    } finally {
      await close()
    }
  })

  test("opened from a file, the page says why it cannot start", async () => {
    const {page, close} = await freshPage(null, false)
    try {
      await page.goto("file://" + path.join(site, "index.html"), {waitUntil: "load"})
      await page.waitForSelector("#status[data-state=error]", {timeout: 10000})
      assert.match(await page.$eval("#status", (e) => e.textContent), /^Tobrik cannot start from a file: .*Run tools\/web/)
      assert.equal(await page.$eval("#version", (e) => e.textContent), "the engine cannot start")
      await screenshot(page, "cannot-start-file.png")
    } finally {
      await close()
    }
  })

  test("served with wrong types, the page says why it cannot start; without WebAssembly's type it plays", async () => {
    // The page as HTML, every other file as text.
    const plain = await serveWithTypes((name) => name.endsWith(".html") ? "text/html" : "text/plain")
    try {
      const {page, close} = await freshPage(null, false)
      try {
        await page.goto(plain.url, {waitUntil: "load"})
        await page.waitForSelector("#status[data-state=error]", {timeout: 10000})
        assert.match(await page.$eval("#status", (e) => e.textContent),
          /^Tobrik cannot start: the server sends its scripts as text\/plain, .* must send \.js files as text\/javascript/)
        await screenshot(page, "cannot-start-types.png")
      } finally {
        await close()
      }
    } finally {
      plain.close()
    }
    // The page's files as they are, but the engine as bytes of no known type: a server that
    // does not know WebAssembly. The page compiles it from a copy and plays.
    const noWasm = await serveWithTypes((name) => name.endsWith(".wasm") ? "application/octet-stream"
      : typeOf(name))
    try {
      const {page, close} = await freshPage(noWasm.url)
      try {
        await setStrength(page, {movetime: 0.1})
        await settledBoard(page)
        await clickMove(page, "e2e4")
        await page.waitForFunction(() => document.querySelectorAll("#moves .move[data-uci]").length === 2)
        assert.equal((await settled(page)).state, "your-move")
        assert.deepEqual(page.errors, [])
      } finally {
        await close()
      }
    } finally {
      noWasm.close()
    }
  })

  test("without the engine's WebAssembly on the server, the page names the file and the answer", async () => {
    const without = await serveWithTypes((name) => name === "/engine/tobrik.wasm" ? null : typeOf(name))
    try {
      const {page, close} = await freshPage(null, false)
      try {
        await page.goto(without.url, {waitUntil: "load"})
        await page.waitForSelector("#status[data-state=error]", {timeout: 10000})
        assert.match(await page.$eval("#status", (e) => e.textContent),
          /^Tobrik cannot start: engine\/tobrik\.wasm could not be fetched: 404/)
      } finally {
        await close()
      }
    } finally {
      without.close()
    }
  })
})
