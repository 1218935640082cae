// The page in headless chromium, played by clicking squares as a person would. Every move the
// engine makes is judged by fairy-stockfish and must be shown on the board and in the move
// list; take-back, new game, FEN set-up, promotion and the end of a game are looked at on
// the page. Screenshots go to build-web/screenshots/.
import assert from "node:assert/strict"
import {after, before, describe, test} from "node:test"
import {
  BENCH, benchInBrowser, boardShows, clickMove, clickSquare, closeSession, dragMove, moveList, nativeBench,
  newGame, openSession, randomSource, screenshot, setStrength, settled, settledBoard, setUpGame, sleep, START
} from "./support.mjs"

const session = {}
let server, browser, judge, page

before(async () => ({server, browser, judge, page} = await openSession(session)))
after(() => closeSession(session))

// The board's letters for a placement of fairy-stockfish: N for Knightmate's M.
const boardLetters = (placement) => placement.replace(/m/g, "n").replace(/M/g, "N")

// Waits for the move list to reach a length (the engine answers, or a click is taken).
async function listReaches(length, timeout = 30000) {
  await page.waitForFunction((n) => document.querySelectorAll("#moves .move[data-uci]").length >= n,
    {timeout}, length)
}

// Checks the game on the page against the judge: each move of the engine legal where it
// was made, the board and the FEN those of the judge's position, and the checks in the SAN.
async function judgeGame(variant, human, startFen) {
  const list = await moveList(page)
  const moves = list.map((m) => m.uci)
  const startsWhite = startFen.split(" ")[1] !== "b"
  for (let i = 0; i < moves.length; i++) {
    const mover = (i % 2 === 0) === startsWhite ? "w" : "b"
    if (mover !== human) {
      const legal = await judge.legalMoves(variant, startFen, moves.slice(0, i))
      assert.ok(legal.includes(moves[i]), `the engine's move ${moves[i]} (half-move ${i + 1}) is legal`)
    }
    const after = await judge.describe(variant, startFen, moves.slice(0, i + 1))
    assert.equal(/[+#]$/.test(list[i].san), after.check, `check mark of ${list[i].san} (half-move ${i + 1})`)
  }
  const expected = await judge.describe(variant, startFen, moves)
  assert.equal(await boardShows(page, boardLetters(expected.fen.split(" ")[0])), boardLetters(expected.fen.split(" ")[0]),
    "the board shows the position")
  const shownFen = await page.$eval("#fen", (e) => e.value)
  assert.equal(shownFen.split(" ").slice(0, 3).join(" "), expected.fen.split(" ").slice(0, 3).join(" "), "the FEN")
  return moves
}

// A game against the engine at a tenth of a second a move; the player's moves are picked
// from the judge's legal moves by a generator of fixed seed, and clicked on the board.
async function playGame(variant, human, seed, playerMoves) {
  await setStrength(page, {movetime: 0.1})
  await newGame(page, variant, human)
  await listReaches(human === "w" ? 0 : 1)
  let state = await settledBoard(page)
  const random = randomSource(seed)
  for (let n = 0; n < playerMoves && state.state === "your-move"; n++) {
    const moves = (await moveList(page)).map((m) => m.uci)
    const legal = await judge.legalMoves(variant, START, moves)
    // Captures and promotions first, so that the game goes somewhere.
    const placement = (await judge.describe(variant, START, moves)).fen.split(" ")[0]
    const sharp = legal.filter((m) => m.length === 5 || pieceAt(placement, m.slice(2, 4)))
    const pool = sharp.length && random(2) === 0 ? sharp : legal
    const pick = pool[random(pool.length)]
    await clickMove(page, pick)
    await listReaches(moves.length + 1)
    state = await settled(page)
    if (state.state === "your-move") await listReaches(moves.length + 2)
    state = await settledBoard(page)
  }
  assert.notEqual(state.state, "error", state.text)
  return judgeGame(variant, human, START)
}

function pieceAt(placement, square) {
  const rank = placement.split("/")[8 - Number(square[1])]
  let file = 0
  for (const c of rank) {
    if (c >= "1" && c <= "8") file += Number(c)
    else if ("abcdefgh"[file++] === square[0]) return c
    if (file > 8) break
  }
  return null
}

describe("games played by clicking", {timeout: 240000}, () => {
  test("normal chess as White", async () => {
    const moves = await playGame("chess", "w", 11, 14)
    assert.ok(moves.length >= 8, `a game of ${moves.length} half-moves`)
    const file = await screenshot(page, "chess-game.png")
    console.log(`screenshot: ${file}`)
  })

  test("Knightmate as Black: the engine opens, the board is turned and the pieces are Knightmate's", async () => {
    const moves = await playGame("knightmate", "b", 5, 14)
    assert.ok(moves.length >= 9, `a game of ${moves.length} half-moves`)
    // The black pieces at the bottom: a8's square lies below h1's.
    const a8 = await (await page.$('#board .board [data-square="a8"]')).boundingBox()
    const h1 = await (await page.$('#board .board [data-square="h1"]')).boundingBox()
    assert.ok(a8.y > h1.y, "the board is turned for Black")
    assert.match(await page.$eval("#cm-chessboard-sprite title", (t) => t.textContent), /Knightmate/)
    assert.match(await page.$eval("#pgn", (e) => e.value), /\[Variant "Knightmate"\]/)
    const file = await screenshot(page, "knightmate-game.png")
    console.log(`screenshot: ${file}`)
  })
})

describe("take-back and new game", {timeout: 120000}, () => {
  test("taking back while the engine thinks ends its search at once", async () => {
    await setStrength(page, {movetime: 10})
    await newGame(page, "chess", "w")
    await settledBoard(page)
    await clickMove(page, "e2e4")
    await page.waitForSelector("#status[data-state=thinking]")
    await page.waitForSelector("#thinking tbody tr")  // it is searching, and says so
    const started = Date.now()
    await page.click("#takeback")
    assert.equal((await settled(page, 3000)).state, "your-move")
    assert.ok(Date.now() - started < 3000, "no wait for the ten-second search")
    assert.deepEqual(await moveList(page), [])
    assert.equal(await boardShows(page, START.split(" ")[0]), START.split(" ")[0])
    // The new worker plays.
    await setStrength(page, {movetime: 0.1})
    await clickMove(page, "d2d4")
    await listReaches(2)
    await settled(page)
    await judgeGame("chess", "w", START)
  })

  test("a move dragged; taking back a move pair, then a new game", async () => {
    await setStrength(page, {movetime: 0.1})
    await settledBoard(page)
    await dragMove(page, "g1f3")
    await listReaches(4)
    await settled(page)
    const before = (await moveList(page)).map((m) => m.uci)
    await page.click("#takeback")
    await page.waitForFunction(() => document.querySelectorAll("#moves .move[data-uci]").length === 2)
    assert.deepEqual((await moveList(page)).map((m) => m.uci), before.slice(0, 2))
    await judgeGame("chess", "w", START)
    await newGame(page, "chess", "w")
    await page.waitForFunction(() => document.querySelectorAll("#moves .move[data-uci]").length === 0)
    assert.equal((await settled(page)).state, "your-move")
    assert.equal(await boardShows(page, START.split(" ")[0]), START.split(" ")[0])
    assert.equal(await page.$eval("#fen", (e) => e.value), START)
  })

  test("flip turns the board and back", async () => {
    await settledBoard(page)  // the new game's board drawn, not still being set
    const y = async (sq) => (await (await page.$(`#board .board [data-square="${sq}"]`)).boundingBox()).y
    assert.ok(await y("a1") > await y("a8"))
    await page.click("#flip")
    await page.waitForFunction(() => {
      const a1 = document.querySelector('#board .board [data-square="a1"]').getBoundingClientRect().y
      const a8 = document.querySelector('#board .board [data-square="a8"]').getBoundingClientRect().y
      return a1 < a8
    }, {timeout: 5000})
    await page.click("#flip")
    await page.waitForFunction(() => {
      const a1 = document.querySelector('#board .board [data-square="a1"]').getBoundingClientRect().y
      const a8 = document.querySelector('#board .board [data-square="a8"]').getBoundingClientRect().y
      return a1 > a8
    }, {timeout: 5000})
  })
})

const setUp = (variant, colour, fen) => setUpGame(page, variant, colour, fen)

describe("positions from a FEN", {timeout: 120000}, () => {
  test("a text that is no position, or no position to play, is refused and the game stays", async () => {
    const fenBefore = await page.$eval("#fen", (e) => e.value)
    for (const [variant, text, error] of [["chess", "no position at all", /Not set up: not a position/],
      ["chess", "4k3/4R3/8/8/8/8/8/4K3 w - - 0 1", /side not to move is in check/],
      ["chess", "8/8/8/8/8/8/8/4K3 w - - 0 1", /exactly one king, and Black has none/],
      ["knightmate", "4k3/8/8/8/8/8/8/2K1K3 w - - 0 1", /exactly one king, and White has 2/],
      ["chess", "8/8/8/8/8/8/8/8 w - - 0 1", /the board is empty/],
      ["chess", "4k3/8/8/8/8/8/8/4K3 x - - 0 1", /the side to move, after the placement, must be w or b, not 'x'/],
      ["knightmate", "rmbqkbmr/pppppppp/8/8/8/8/PPPPPPPP/RMBQKBMR - KQkq - 0 1", /must be w or b, not '-'/]]) {
      await setUp(variant, "w", text)
      await page.waitForFunction(() => document.getElementById("fen-error").textContent !== "")
      assert.match(await page.$eval("#fen-error", (e) => e.textContent), error)
      assert.equal(await page.$eval("#fen", (e) => e.value), fenBefore)
      if (text.includes(" x ")) await screenshot(page, "fen-refused.png")
      await page.$eval("#fen-error", (e) => { e.textContent = "" })
    }
  })

  for (const [variant, piece, san, letter] of [["chess", "r", "e8=R", "R"], ["knightmate", "n", "e8=M", "M"]]) {
    // (A knight in chess would end the game: king and knight cannot mate.)
    test(`promotion by the dialog in ${variant}: the pawn becomes ${letter}`, async () => {
      const fen = "8/4P3/8/8/8/k7/8/4K3 w - - 0 1"
      await setStrength(page, {movetime: 0.1})
      await setUp(variant, "w", fen)
      await settled(page)
      assert.equal(await boardShows(page, "8/4P3/8/8/8/k7/8/4K3"), "8/4P3/8/8/8/k7/8/4K3")
      await clickSquare(page, "e7")
      await clickSquare(page, "e8")
      await page.waitForSelector(".promotion-dialog-button")
      const buttons = await page.$$eval(".promotion-dialog-button", (b) => b.map((e) => e.dataset.piece))
      assert.deepEqual(buttons, ["wq", "wr", "wb", "wn"])
      await screenshot(page, `promotion-${variant}.png`)
      const button = await page.$(`.promotion-dialog-button[data-piece="w${piece}"]`)
      const box = await button.boundingBox()
      await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2)
      await listReaches(2)
      await settled(page)
      const list = await moveList(page)
      assert.equal(list[0].san, san)
      assert.equal(list[0].uci, variant === "knightmate" ? "e7e8m" : "e7e8r")
      assert.ok((await page.$eval("#fen", (e) => e.value)).includes(letter))
      await judgeGame(variant, "w", fen)
    })
  }

  test("the position set up plays on with Black to move, the engine White", async () => {
    const fen = "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3"
    await setStrength(page, {depth: 2})
    await setUp("chess", "b", fen)
    await listReaches(1)
    await settled(page)
    await judgeGame("chess", "b", fen)
    assert.match(await page.$eval("#pgn", (e) => e.value), /\[FEN "r1bqkbnr\/pppp1ppp\/2n5\/4p3\/4P3\/5N2\/PPPP1PPP\/RNBQKB1R w KQkq - 2 3"\]\n/)
    assert.equal(await page.$eval("#moves li", (li) => li.value), 3, "the moves are numbered from move 3")
  })
})

describe("the end of a game", {timeout: 120000}, () => {
  test("the player mates: the result is shown, in the PGN too, and can be taken back", async () => {
    await setStrength(page, {movetime: 0.1})
    await setUp("chess", "w", "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1")
    await settledBoard(page)
    await clickMove(page, "a1a8")
    await listReaches(1)
    const s = await settled(page)
    assert.deepEqual([s.state, s.result, s.reason], ["over", "1-0", "checkmate"])
    assert.match(s.text, /Checkmate: White wins/)
    assert.equal((await moveList(page))[0].san, "Ra8#")
    assert.match(await page.$eval("#pgn", (e) => e.value), /\[Result "1-0"\][\s\S]*1\. Ra8# 1-0\n$/)
    await screenshot(page, "mate.png")
    // The board takes no further move.
    await clickMove(page, "g1f2")
    await sleep(300)
    assert.equal((await moveList(page)).length, 1)
    await page.click("#takeback")
    await page.waitForSelector("#status[data-state=your-move]")
    assert.equal((await moveList(page)).length, 0)
  })

  test("the engine mates in Knightmate and in chess", async () => {
    // Chess: after Nf5 the rook mates on a1. The depth, not the clock, decides: a search
    // sees a mate in one from depth 2 on, and a busy machine could cut it short of that.
    await setStrength(page, {depth: 3})
    await setUp("chess", "w", "6k1/8/8/8/7N/8/r5PP/7K w - - 0 1")
    await settledBoard(page)
    await clickMove(page, "h4f5")
    await listReaches(2)
    let s = await settled(page)
    assert.deepEqual([s.result, s.reason], ["0-1", "checkmate"])
    assert.equal((await moveList(page))[1].san, "Ra1#")
    // Knightmate: the black king on a8 is held by the queen; the rook mates it on the a-file.
    await setUp("knightmate", "b", "k7/8/3Q4/8/8/8/8/1R2K3 w - - 0 1")
    await listReaches(1)
    s = await settled(page)
    assert.deepEqual([s.result, s.reason], ["1-0", "checkmate"])
    await judgeGame("knightmate", "b", "k7/8/3Q4/8/8/8/8/1R2K3 w - - 0 1")
  })

  test("draws: the fifty-move rule and bare kings", async () => {
    await setUp("chess", "w", "4k3/8/8/8/8/8/4P3/R3K3 w - - 99 70")
    await settledBoard(page)
    await clickMove(page, "a1a2")
    await listReaches(1)
    let s = await settled(page)
    assert.deepEqual([s.result, s.reason], ["1/2-1/2", "fifty-move rule"])
    assert.match(s.text, /fifty-move rule/)
    await setUp("knightmate", "w", "4k3/8/8/8/8/8/2q5/4K3 w - - 0 1")
    await settledBoard(page)
    await clickMove(page, "e1c2")
    await listReaches(1)
    s = await settled(page)
    assert.deepEqual([s.result, s.reason], ["1/2-1/2", "bare kings"])
  })
})

describe("the engine in the browser", {timeout: 240000}, () => {
  test("searches node for node as the native program does (the modern bench at depth 8)", async () => {
    // The page plays the modern search: its count is native tobrik-bench --modern's (which the
    // unit tests hold to the page's search natively), from build/, which tools/check builds.
    const native = nativeBench(8)
    const replies = await benchInBrowser(page, 8)
    assert.equal(replies.length, BENCH.length)
    const total = replies.reduce((sum, r) => sum + r.nodes, 0)
    assert.equal(total, native)
  })

  test("the page raised no error", () => {
    assert.deepEqual(page.errors, [])
  })
})
