// Measures the page in headless chromium: how long it takes from the start of the navigation
// until the engine is ready (cold, each load in a fresh browser context), and how fast the
// engine searches there, at one thread, against the native tobrik-bench of build/ on the same
// positions and depth. Run by tools/web --measure [DEPTH].
import {execFileSync} from "node:child_process"
import {existsSync} from "node:fs"
import path from "node:path"
import {BENCH, benchInBrowser, launch, root, serve} from "./support.mjs"

const depth = Number(process.argv[2] || 6)
const server = await serve()
const browser = await launch()
try {
  const loads = []
  for (let i = 0; i < 5; i++) {
    const context = await browser.createBrowserContext()
    const page = await context.newPage()
    await page.goto(server.url, {waitUntil: "load"})
    await page.waitForSelector("#status[data-state=your-move]", {timeout: 30000})
    loads.push(await page.evaluate(() => window.tobrikReadyAt))
    await context.close()
  }
  loads.sort((a, b) => a - b)
  console.log(`page load to engine ready: median ${loads[2].toFixed(0)} ms (of ${loads.map((t) => t.toFixed(0)).join(", ")} ms)`)

  const page = await browser.newPage()
  await page.goto(server.url, {waitUntil: "load"})
  await page.waitForSelector("body[data-ready=true]")
  const replies = await benchInBrowser(page, depth)
  const nodes = replies.reduce((s, r) => s + r.nodes, 0)
  const ms = replies.reduce((s, r) => s + r.ms, 0)
  const wasmNps = Math.round(nodes * 1000 / ms)
  console.log(`browser (wasm, 1 thread): bench ${depth}: ${nodes} nodes ${ms} ms ${wasmNps} nps`)
  const bench = path.join(root, "build", "tobrik-bench")
  if (existsSync(bench)) {
    const out = execFileSync(bench, ["--modern", String(depth)], {encoding: "utf8"})
    const m = /bench: (\d+) nodes (\d+) ms (\d+) nps/.exec(out)
    console.log(`native (build/tobrik-bench --modern): bench ${depth}: ${m[1]} nodes ${m[2]} ms ${m[3]} nps`)
    console.log(`browser / native: ${(wasmNps / Number(m[3])).toFixed(2)}${Number(m[1]) === nodes ? ", the same nodes" : ", NOT the same nodes"}`)
  } else {
    console.log("no build/tobrik-bench to compare with (tools/check builds it)")
  }
  console.log(`positions: ${BENCH.length}`)
} finally {
  await browser.close()
  server.close()
}
