// The page: a board, a game against Tobrik, and the controls around them. The game lives here
// as its start position and its moves; every question about it (the legal moves, the SAN,
// the FEN, whether it is over) goes to the engine with the whole game.
import {Chessboard, BORDER_TYPE, COLOR, INPUT_EVENT_TYPE} from "./lib/cm-chessboard/src/Chessboard.js"
import {Markers, MARKER_TYPE} from "./lib/cm-chessboard/src/extensions/markers/Markers.js"
import {PromotionDialog} from "./lib/cm-chessboard/src/extensions/promotion-dialog/PromotionDialog.js"
import {Arrows, ARROW_TYPE} from "./lib/cm-chessboard/src/extensions/arrows/Arrows.js"
import {Cancelled, Engine} from "./engine-client.js"

const START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"
const VARIANT_NAMES = {chess: "Normal chess", knightmate: "Knightmate"}
const VARIANT_HINTS = {
  chess: "",
  knightmate: "Knightmate: the crowned knight is the king and jumps like a knight; the Mann (M) " +
    "steps one square like a chess king. Mate the crowned knight."
}

// The most a search to a depth may take, in seconds (the page says so beside the depth): the
// move found by then is played.
const DEPTH_TIME_CAP = 30

// The levels by rating (tobrik-uci's UCI_Elo; 0 is full strength), as the Level list names them.
const LEVELS = {800: "Beginner", 1200: "Casual", 1600: "Club", 2000: "Strong club", 0: "Full strength"}

const $ = (id) => document.getElementById(id)
const engine = new Engine({onProgress: showLoading})

// The loading bar: the engine's bytes as they come, then its compiling.
function showLoading(loaded, total) {
  const bar = $("loading-bar")
  const mb = (n) => (n / 1048576).toFixed(2)
  if (total && loaded >= total) {
    bar.removeAttribute("value")
    $("loading-text").textContent = "Compiling the engine…"
  } else if (total) {
    bar.value = loaded / total
    $("loading-text").textContent = `Loading the engine: ${mb(loaded)} of ${mb(total)} MB`
  } else {
    $("loading-text").textContent = `Loading the engine: ${mb(loaded)} MB`
  }
  document.getElementById("loading").dataset.loaded = String(loaded)
  document.getElementById("loading").dataset.total = String(total)
}

// The game.
const game = {
  variant: "chess",
  startFen: START_FEN,
  moves: [],  // coordinate moves from the start position
  human: "w",
  seed: 1,
  info: null, // the engine's answer about the game as it stands
  ended: null, // {result, reason} when the game ended by resignation or a draw agreed
  scores: {}, // the engine's score after each of its moves, by the game's length after it, from White's side
  engineScore: null, // the engine's score of its last move, centipawns from its side (mates as ±100000)
  viewPly: null, // the half-moves of the earlier position shown read-only, or null for the game now
  clock: null, // the game's clocks, when it has a time control (see the clocks below)
  level: null, // the level the engine plays at ({elo, name}): the Level list's at its last move
  token: 0    // grows whenever the game changes other than by a move, so late answers are dropped
}
let engineName = "Tobrik"
let board = null
let boardVariant = null
let orientation = COLOR.white
let thinking = false
// The move the engine would play if stopped now (coordinates and SAN), from its reports.
let bestSoFar = null
let lastProgress = null
let searchBounds = null  // the limits of the search under way

function newSeed() {
  return (Math.random() * 0x7fffffff) | 0
}

// -- the board ---------------------------------------------------------------------------

function makeBoard(variant) {
  const position = board ? board.getPosition() : "8/8/8/8/8/8/8/8"
  if (board) {
    board.destroy()
    // The library keeps the pieces of the first board in the page; the new set replaces them.
    const sprite = document.getElementById("cm-chessboard-sprite")
    if (sprite) sprite.remove()
  }
  const pieces = new URL(`pieces/${variant === "knightmate" ? "knightmate" : "standard"}.svg`, location.href).href
  board = new Chessboard($("board"), {
    position,
    orientation,
    assetsUrl: "./lib/cm-chessboard/assets/",
    style: {borderType: BORDER_TYPE.frame, pieces: {file: pieces}, animationDuration: 180},
    extensions: [{class: Markers, props: {autoMarkers: MARKER_TYPE.frame}}, {class: PromotionDialog}, {class: Arrows}]
  })
  const dialog = board.getExtension(PromotionDialog)
  if (variant === "knightmate" && dialog.t) dialog.t = {...dialog.t, pieces: {...dialog.t.pieces, n: "Mann"}}
  board.enableMoveInput(onMoveInput)
  boardVariant = variant
}

// Turns the board to the colour at the bottom once any turn under way has ended: the board
// ignores a turn asked for while it is still turning (a second click on "Flip board" soon
// after the first).
let turning = Promise.resolve()
function turnBoard(colour) {
  turning = turning.then(() => (board.getOrientation() !== colour ? board.setOrientation(colour) : undefined))
  return turning
}

function humanToMove() {
  const info = game.info
  return info && !thinking && !analysis.on && game.viewPly === null && gameResult().result === "*" && info.turn === game.human
}

function onMoveInput(event) {
  const info = game.info
  switch (event.type) {
    case INPUT_EVENT_TYPE.moveInputStarted: {
      board.removeLegalMovesMarkers()
      if (!humanToMove()) return false
      const targets = info.moves.filter((m) => m.from === event.squareFrom)
      if (targets.length === 0) return false
      board.addLegalMovesMarkers(targets.map((m) => ({to: m.to, promotion: m.promotion === "q" || !m.promotion ? undefined : m.promotion})))
      return true
    }
    case INPUT_EVENT_TYPE.validateMoveInput: {
      board.removeLegalMovesMarkers()
      // The piece goes to its square at once: the board takes no new move input until the
      // move's own animation has ended, and the engine's answer can come sooner.
      event.animate = false
      if (!humanToMove()) return false
      const candidates = info.moves.filter((m) => m.from === event.squareFrom && m.to === event.squareTo)
      if (candidates.length === 0) return false
      if (candidates.length > 1) {
        // A promotion: the player picks the piece.
        board.showPromotionDialog(event.squareTo, info.turn, (result) => {
          const letter = result && result.piece ? result.piece.charAt(1) : null
          const move = letter && candidates.find((m) => m.promotion === letter ||
            (letter === "n" && m.promotion === "m"))
          if (move) play(move.uci)
          else showGame()
        })
        return true
      }
      play(candidates[0].uci)
      return true
    }
    case INPUT_EVENT_TYPE.moveInputCanceled:
      board.removeLegalMovesMarkers()
      return undefined
    default:
      return undefined
  }
}

// -- the game ----------------------------------------------------------------------------

function play(uci) {
  dropHint()
  $("offer-answer").textContent = ""
  if (game.clock && game.info) moveMade(game.info.turn)
  game.moves.push(uci)
  if (game.clock) keepClockAt(game.moves.length)
  refresh()
}

// Asks the engine about the game as it stands, shows it, and lets the engine move when it
// is its turn.
async function refresh() {
  const token = game.token
  const length = game.moves.length
  const info = await engine.game(game.variant, game.startFen, game.moves)
  if (token !== game.token || length !== game.moves.length) return
  if (!info.ok) {
    // Cannot happen with moves the engine itself listed; show it rather than play on.
    setStatus("error", "The engine refused the game: " + info.error)
    return
  }
  const before = game.info ? game.info.history.length : null
  game.info = info
  if (before !== null && info.history.length === before + 1) sound(moveSound(info.history[before], info))
  if (game.clock) {
    if (gameResult().result === "*") runClock(info.turn)
    else stopClock()
  }
  showGame()
  if (gameResult().result === "*" && info.turn !== game.human && !analysis.on) think()
}

// The entry fields of the engine's strength: their bounds, and what the page says when it
// brings a value within them.
const FIELDS = {
  movetime: {min: 0.1, max: 10, fallback: 1, whole: false, unit: "s", name: "A time per move"},
  depth: {min: 1, max: 20, fallback: 5, whole: true, unit: "plies", name: "A depth"}
}

// The value of an entry field within its bounds. When that is not what the field held, the
// field is set to it and the note under the fields says why.
function fieldValue(id) {
  const field = FIELDS[id]
  const input = $(id)
  const text = input.value.trim()
  const typed = Number(text)
  let value = typed
  let note = ""
  const shown = (v) => `${v} ${v === 1 && field.unit === "plies" ? "ply" : field.unit}`
  if (text === "" || !Number.isFinite(typed)) {
    value = field.fallback
    note = `${field.name} is a number: set to ${shown(value)}.`
  } else {
    if (field.whole) value = Math.round(value)
    if (value > field.max) value = field.max
    if (value < field.min) value = field.min
    if (value !== typed) {
      const why = typed > field.max ? `more than the most, ${shown(field.max)}`
        : typed < field.min ? `less than the least, ${shown(field.min)}`
          : "a whole number of plies"
      note = typed > field.max || typed < field.min ? `${shown(typed)} is ${why}: cut to ${value}.`
        : `${field.name} is ${why}: ${typed} rounded to ${value}.`
    }
  }
  if (value !== typed || text === "") input.value = String(value)
  $(`${id}-note`).textContent = note
  return value
}

// The level chosen in the Level list.
function chosenLevel() {
  const elo = Number($("level").value) || 0
  return {elo, name: LEVELS[elo] || LEVELS[0]}
}

// The level as the page writes it: "Club (1600)", "Full strength".
const levelText = (level) => (level.elo ? `${level.name} (${level.elo})` : level.name)

function limits() {
  const elo = chosenLevel().elo
  if (game.clock) {
    const side = game.info.turn
    return {elo, clock: Math.max(0, Math.round(clockLeft(side))), increment: game.clock.increment}
  }
  if ($("limit-depth").checked) return {elo, depth: fieldValue("depth"), movetime: DEPTH_TIME_CAP * 1000}
  return {elo, movetime: Math.round(fieldValue("movetime") * 1000)}
}

// What the status says of the search's bounds while the engine thinks.
function limitsText(l) {
  const level = l.elo ? `${levelText(chosenLevel())}, ` : ""
  if (l.clock !== undefined) return `${level}on its clock`
  return level + (l.depth ? `to depth ${l.depth}, at most ${l.movetime / 1000} s` : `at most ${l.movetime / 1000} s`)
}

async function think() {
  const token = game.token
  const length = game.moves.length
  const startPly = plyOfStart() + length
  const current = () => token === game.token && length === game.moves.length
  const bounds = limits()
  game.level = chosenLevel()
  thinking = true
  bestSoFar = null
  lastProgress = null
  clearThinking()
  searchBounds = bounds
  showStatus()
  showProgress(null)
  $("takeback").disabled = false
  $("move-now").disabled = true
  let result
  try {
    result = await engine.search(game.variant, game.startFen, game.moves.slice(), bounds, game.seed, {
      iteration: (iteration) => {
        if (!current()) return
        showIteration(iteration, startPly)
        showEval(whiteScore(iteration, startPly % 2 === 1))
        knowBest(iteration.choice_uci || iteration.pv_uci[0], iteration.choice || iteration.pv[0])
      },
      progress: (progress) => {
        if (!current()) return
        lastProgress = progress
        showProgress(progress)
        knowBest(progress.best_uci, progress.best)
      }
    })
  } catch (e) {
    if (e instanceof Cancelled) return
    thinking = false
    $("move-now").disabled = true
    setStatus("error", "The engine stopped: " + e.message)
    return
  }
  if (!current()) return
  thinking = false
  $("move-now").disabled = true
  if (!result.ok) {
    setStatus("error", "The engine found no move: " + result.error)
    return
  }
  let how = "."
  if (result.mate_stop) how = "; the mate is proven, so it did not wait out its time."
  else if (bounds.depth && result.ms >= bounds.movetime) how = `; the ${DEPTH_TIME_CAP} s cap ended it before depth ${bounds.depth}.`
  game.engineScore = result.mate !== null ? (result.mate > 0 ? 100000 : -100000) : result.score
  showEval(whiteScore(result, startPly % 2 === 1))
  game.scores[length + 1] = whiteScore(result, startPly % 2 === 1)
  const at = result.elo ? ` at ${levelText(game.level)}` : ""
  showPlayed(`Played ${result.san}${at} after ${seconds(result.ms)}: depth ${result.depth} done, ` +
    `${result.nodes.toLocaleString("en")} nodes${how}`, "search", result)
  play(result.best)
}

// The move a stop would play, as the engine last told it.
function knowBest(uci, san) {
  if (!uci) return
  bestSoFar = {uci, san}
  $("move-now").disabled = false
}

// The engine plays the best move it has found so far: the search is dropped, and its move
// played at once.
function moveNow() {
  if (!thinking || !bestSoFar) return
  const move = bestSoFar
  const p = lastProgress
  stopThinking()
  $("move-now").disabled = true
  const where = p ? ` after ${seconds(p.ms)}, in depth ${p.depth} (at move ${p.number} of ${p.of}), ` +
    `${p.nodes.toLocaleString("en")} nodes` : ""
  showPlayed(`Moved now: ${move.san}, ${searchBounds && searchBounds.elo ? "the level's choice among the lines" : "the best"} found${where}.`, "move-now", {best: move.uci, ms: p ? p.ms : undefined})
  play(move.uci)
}

// Ends a search that is under way: the page does not wait for it.
function stopThinking() {
  game.token++
  if (thinking) {
    thinking = false
    $("move-now").disabled = true
    engine.stop()
  }
}

function plyOfStart() {
  const fields = (game.info ? game.info.start : game.startFen).split(" ")
  const fullmove = Number(fields[5]) || 1
  return (fullmove - 1) * 2 + (fields[1] === "b" ? 1 : 0)
}

function sideToMoveAfter(count) {
  const startWhite = (game.info ? game.info.start : game.startFen).split(" ")[1] !== "b"
  return (count % 2 === 0) === startWhite ? "w" : "b"
}

function takeBack() {
  stopAnalysis(false)
  leaveView()
  dropHint()
  stopThinking()
  game.ended = null
  $("offer-answer").textContent = ""
  if (game.clock) stopClock()
  if (game.moves.length === 0) return refresh()
  // Back to the last position in which the player was to move, before the move made there.
  do {
    game.moves.pop()
  } while (game.moves.length > 0 && sideToMoveAfter(game.moves.length) !== game.human)
  clocksBackTo(game.moves.length)
  clearThinking()
  refresh()
}

// A new game; or, given the game kept in the browser's storage, that game again.
function startGame(variant, human, fen, kept = null) {
  stopAnalysis(false)
  leaveView()
  dropHint()
  stopThinking()
  game.variant = variant
  game.human = human
  game.startFen = fen
  game.moves = kept ? kept.moves.slice() : []
  game.seed = kept ? kept.seed : newSeed()
  game.info = null
  game.level = kept ? kept.level : null
  game.ended = kept ? kept.ended : null
  game.engineScore = kept ? kept.engineScore : null
  game.scores = kept ? kept.scores : {}
  $("offer-answer").textContent = ""
  showEval(null)
  game.clock = kept ? kept.clock : newClock($("time-control").value)
  orientation = human === "b" ? COLOR.black : COLOR.white
  showClocks()
  if (boardVariant !== variant) makeBoard(variant)
  else turnBoard(orientation)
  $("variant-hint").textContent = VARIANT_HINTS[variant]
  clearThinking()
  // The old game's moves and state go at once: the engine's answer about the new one can
  // take a moment (a new worker after a search that was under way).
  $("moves").textContent = ""
  setStatus("starting", "Setting up the game…")
  refresh()
}

async function setUpFromFen() {
  const text = $("fen-input").value.trim()
  $("fen-error").textContent = ""
  if (!text) {
    $("fen-error").textContent = "Type or paste a FEN first."
    return
  }
  const variant = $("variant").value
  const info = await engine.game(variant, text, [])
  if (!info.ok) {
    $("fen-error").textContent = "Not set up: " + info.error
    return
  }
  startGame(variant, $("colour").value, text)
}

// -- resigning, a draw offered, the evaluation bar ------------------------------------------

// The player resigns: the game ends at once.
function resign() {
  if (!game.info || gameResult().result !== "*") return
  stopAnalysis(false)
  dropHint()
  $("offer-answer").textContent = ""
  stopThinking()
  if (game.clock) stopClock()
  game.ended = {result: game.human === "w" ? "0-1" : "1-0", reason: "resignation"}
  showGame()
  sound("end")
}

// The half-moves after which a game is past its opening, for a draw offer.
const OPENING_PLIES = 30
// The engine takes a draw when its score says the game is level or lost for it: at most this
// many centipawns for it.
const DRAW_ACCEPT_CP = 25

// How long the engine weighs a position it has no score of (a game set up from a position,
// the player to move) before it answers a draw offer.
const WEIGH_MS = 500
let weighing = false

// The player offers a draw: the engine takes it when the game is past the opening and its
// score of its last move says level or lost for it; else it plays on. Without a move of its
// own yet (a game set up with the player to move) it first weighs the position.
async function offerDraw() {
  if (!game.info || gameResult().result !== "*" || weighing) return
  const plies = plyOfStart() + game.moves.length
  if (plies >= OPENING_PLIES && game.engineScore === null && humanToMove() && !hinting) {
    const token = game.token
    const length = game.moves.length
    weighing = true
    $("offer-answer").textContent = "Tobrik weighs the position…"
    let result
    try {
      result = await engine.search(game.variant, game.startFen, game.moves.slice(), {movetime: WEIGH_MS}, game.seed, {})
    } catch (e) {
      result = {ok: false}
    } finally {
      weighing = false
    }
    if (token !== game.token || length !== game.moves.length || gameResult().result !== "*") return
    // The search scored the player's side; the engine's is the other.
    if (result.ok && game.engineScore === null)
      game.engineScore = -(result.mate !== null ? (result.mate > 0 ? 100000 : -100000) : result.score)
  }
  let answer
  if (plies < OPENING_PLIES) answer = "Tobrik declines: the game is still in its opening."
  else if (game.engineScore === null) answer = "Tobrik declines: it has not yet weighed the position."
  else if (game.engineScore > DRAW_ACCEPT_CP) answer = `Tobrik declines: it thinks it stands better (${scoreWords(game.engineScore)}).`
  if (answer) {
    $("offer-answer").textContent = answer
    return
  }
  stopAnalysis(false)
  stopThinking()
  if (game.clock) stopClock()
  game.ended = {result: "1/2-1/2", reason: "draw agreed"}
  $("offer-answer").textContent = "Tobrik accepts the draw."
  showGame()
  sound("end")
}

const scoreWords = (cp) => (Math.abs(cp) >= 100000 ? "a mate" : `${cp > 0 ? "+" : ""}${(cp / 100).toFixed(2)} for it`)

// A score of the side to move (an iteration or the engine's answer) from White's side:
// centipawns, mates as ±100000.
function whiteScore(r, blackToMove) {
  const own = r.mate !== null && r.mate !== undefined ? (r.mate > 0 ? 100000 : -100000) : r.score
  return blackToMove ? -own : own
}

// The evaluation bar: White's share of the bar grows with White's score (half of it for a
// level game, nearly all of it for a mate).
function showEval(cp) {
  const bar = $("eval-bar")
  bar.dataset.score = cp === null ? "" : String(cp)
  const share = cp === null ? 0.5 : 1 / (1 + Math.exp(-cp / 250))
  $("eval-white").style.width = `${(share * 100).toFixed(1)}%`
  $("eval-text").textContent = cp === null ? "" : Math.abs(cp) >= 100000 ? (cp > 0 ? "White mates" : "Black mates")
    : `${cp > 0 ? "+" : ""}${(cp / 100).toFixed(2)}`
}

// -- going back through the game ------------------------------------------------------------
// A move clicked in the list, or the arrow keys, show the position after that move, read-only:
// the game goes on meanwhile (the engine's move comes into the list), and the board shows the
// game again at its last move, with End, or with "Back to the game". "Take back to here" makes
// the position shown the game's.

async function view(ply) {
  const live = game.moves.length
  if (ply === null || ply >= live) {
    const was = game.viewPly
    leaveView()
    showGame()
    if (analysis.on && was !== null) startAnalysis()
    return
  }
  ply = Math.max(0, ply)
  dropHint()
  board.removeLegalMovesMarkers()
  game.viewPly = ply
  const token = game.token
  const info = await engine.game(game.variant, game.startFen, game.moves.slice(0, ply))
  if (game.viewPly !== ply || token !== game.token || !info.ok) return
  board.setPosition(info.board, true)
  drawMarkers(info)
  $("board").dataset.view = String(ply)
  $("board").dataset.viewFen = info.fen
  const san = ply === 0 ? "the start" : `${Math.floor((plyOfStart() + ply - 1) / 2) + 1}${(plyOfStart() + ply) % 2 === 0 ? "…" : "."} ${info.history[ply - 1]}`
  $("view-text").textContent = `Looking at the position after ${ply === 0 ? "" : "move "}${san}: the board is read-only here.`
  $("viewing").hidden = false
  showMoves()
  if (analysis.on) startAnalysis()
}

// Back to the game as it stands (the board is drawn by showGame).
function leaveView() {
  if (game.viewPly === null) return
  game.viewPly = null
  $("board").dataset.view = ""
  $("board").dataset.viewFen = ""
  $("viewing").hidden = true
}

// The game goes back to the position shown: the moves after it are taken back.
function takeBackToView() {
  const ply = game.viewPly
  if (ply === null) return
  stopAnalysis(false)
  stopThinking()
  dropHint()
  leaveView()
  game.ended = null
  if (game.clock) stopClock()
  game.moves = game.moves.slice(0, ply)
  clocksBackTo(ply)
  clearThinking()
  refresh()
}

// The arrow keys step through the game (Home: its start, End: the game now), unless a field
// has the keys.
function onKey(event) {
  if (event.target.closest && event.target.closest("input, textarea, select")) return
  if (!game.info) return
  const at = game.viewPly === null ? game.moves.length : game.viewPly
  const steps = {ArrowLeft: at - 1, ArrowRight: at + 1, Home: 0, End: null}
  if (!(event.key in steps)) return
  event.preventDefault()
  view(steps[event.key])
}

// -- the game and the settings kept across a reload ----------------------------------------
// The browser's local storage keeps the game (its start, moves, seed, clocks, level and end)
// after every change, every second of a running clock and when the page goes away, and the
// settings whenever one changes; the page opens with them. The time a page was closed is not
// charged to a clock.

const GAME_KEY = "tobrik.game"
const SETTINGS_KEY = "tobrik.settings"
const SETTING_FIELDS = ["variant", "colour", "time-control", "level", "movetime", "depth"]

function stored(key) {
  try {
    return JSON.parse(localStorage.getItem(key) || "null")
  } catch {
    return null
  }
}

function store(key, value) {
  try {
    localStorage.setItem(key, JSON.stringify(value))
  } catch {
    // Storage full or refused (a private window): the page plays on without it.
  }
}

function keepGame() {
  if (!game.info) return
  let clock = null
  if (game.clock) {
    const c = game.clock
    clock = {...c, left: {w: clockLeft("w"), b: clockLeft("b")}, running: null}
  }
  store(GAME_KEY, {variant: game.variant, human: game.human, startFen: game.startFen, moves: game.moves,
    seed: game.seed, level: game.level, ended: game.ended, engineScore: game.engineScore, clock,
    scores: game.scores})
}

function keepSettings() {
  const settings = {limit: $("limit-depth").checked ? "depth" : "time", sound: $("sound").checked}
  for (const id of SETTING_FIELDS) settings[id] = $(id).value
  store(SETTINGS_KEY, settings)
}

// The settings as they were kept, into the fields (a value a list does not offer is left out).
function restoreSettings() {
  const settings = stored(SETTINGS_KEY)
  if (!settings || typeof settings !== "object") return
  for (const id of SETTING_FIELDS) {
    const field = $(id)
    const value = settings[id]
    if (typeof value !== "string") continue
    if (field.tagName === "SELECT" && ![...field.options].some((o) => o.value === value)) continue
    field.value = value
  }
  $(settings.limit === "depth" ? "limit-depth" : "limit-time").checked = true
  if (typeof settings.sound === "boolean") $("sound").checked = settings.sound
}

// The game kept, when it reads as one: else null.
function keptGame() {
  const g = stored(GAME_KEY)
  if (!g || typeof g !== "object" || !VARIANT_NAMES[g.variant] || !["w", "b"].includes(g.human) ||
    typeof g.startFen !== "string" || !Array.isArray(g.moves) || !g.moves.every((m) => typeof m === "string"))
    return null
  const clock = g.clock && typeof g.clock === "object" && Number.isFinite(g.clock.base) && g.clock.left &&
    Number.isFinite(g.clock.left.w) && Number.isFinite(g.clock.left.b)
    ? {...g.clock, running: null, since: 0} : null
  return {...g, seed: g.seed | 0, clock, level: g.level && Number.isFinite(g.level.elo) ? g.level : null,
    ended: g.ended && typeof g.ended.result === "string" ? g.ended : null,
    engineScore: Number.isFinite(g.engineScore) ? g.engineScore : null,
    scores: g.scores && typeof g.scores === "object" ? Object.fromEntries(Object.entries(g.scores)
      .filter(([k, v]) => /^\d+$/.test(k) && Number.isFinite(v))) : {}}
}

// The page opens with the game kept, when the engine takes it; else with a new game.
async function openKeptGame() {
  const kept = keptGame()
  if (kept) {
    const info = await engine.game(kept.variant, kept.startFen, kept.moves)
    if (info.ok) {
      startGame(kept.variant, kept.human, kept.startFen, kept)
      return
    }
  }
  startGame($("variant").value, $("colour").value, START_FEN)
}

// -- sound -------------------------------------------------------------------------------------
// Short tones made by the browser (no sound files): a move, a capture, a check, the end of
// the game. The Sound switch turns them off. window.tobrikSounds lists the sounds played, for
// the tests.

const TONES = {
  move: [[520, 0.05]],
  capture: [[380, 0.05], [260, 0.09]],
  check: [[880, 0.06], [660, 0.09]],
  end: [[523, 0.12], [659, 0.12], [784, 0.3]]
}
let audio = null
window.tobrikSounds = []

function sound(kind) {
  if (!$("sound").checked) return
  window.tobrikSounds.push(kind)
  try {
    audio = audio || new AudioContext()
    let at = audio.currentTime
    for (const [frequency, length] of TONES[kind]) {
      const tone = audio.createOscillator()
      const gain = audio.createGain()
      tone.frequency.value = frequency
      gain.gain.setValueAtTime(0.15, at)
      gain.gain.exponentialRampToValueAtTime(0.001, at + length)
      tone.connect(gain).connect(audio.destination)
      tone.start(at)
      tone.stop(at + length)
      at += length
    }
  } catch {
    // No sound in this browser: the game goes on without it.
  }
}

// The sound of the move just made (its SAN and the position after it).
function moveSound(san, info) {
  if (gameResult().result !== "*") return "end"
  if (info.check) return "check"
  return san.includes("x") ? "capture" : "move"
}

// -- the hint ------------------------------------------------------------------------------
// The player asks for a hint: Tobrik searches the player's position at full strength for
// HINT_MS (on the player's clock, when the game has one) and draws its best move as an arrow.

const HINT_MS = 1000
let hinting = false

async function hint() {
  if (!humanToMove() || hinting || weighing) return
  const token = game.token
  const length = game.moves.length
  hinting = true
  $("hint").disabled = true
  $("offer-answer").textContent = "Looking for a hint…"
  let result
  try {
    result = await engine.search(game.variant, game.startFen, game.moves.slice(), {movetime: HINT_MS}, game.seed, {})
  } catch (e) {
    if (e instanceof Cancelled) return
    result = {ok: false, error: e.message}
  }
  if (token !== game.token || length !== game.moves.length || !hinting) return
  hinting = false
  $("hint").disabled = !humanToMove()
  if (!result.ok) {
    $("offer-answer").textContent = "No hint: " + result.error
    return
  }
  board.removeArrows()
  board.addArrow(ARROW_TYPE.info, result.best.slice(0, 2), result.best.slice(2, 4))
  $("board").dataset.hint = result.best
  $("offer-answer").textContent = `Hint: ${result.san} (${scoreWords(result.mate !== null ? (result.mate > 0 ? 100000 : -100000) : result.score).replace("for it", "for you")}).`
}

// The hint goes once the position changes; a hint still searching is dropped.
function dropHint() {
  if (hinting) {
    hinting = false
    engine.stop()
  }
  if (board && board.removeArrows) board.removeArrows()
  $("board").dataset.hint = ""
  if ($("offer-answer").textContent.startsWith("Hint") || $("offer-answer").textContent.startsWith("Looking")) $("offer-answer").textContent = ""
}

// -- analysis ------------------------------------------------------------------------------
// Analyse: Tobrik analyses the position on the board without playing (the game now, or the
// earlier one shown from the move list), its ANALYSIS_LINES best lines deeper and deeper until
// the player stops it; a position shown from the list, or a move taken back, is analysed
// anew. While it analyses, the engine does not move and the board takes no move; once it
// stops, the game goes on. The seed is fixed, so that a position gets the same lines again.

const ANALYSIS_LINES = 3
const ANALYSIS_SEED = 1
const analysis = {on: false, run: 0}

function analysedMoves() {
  return game.viewPly === null ? game.moves.slice() : game.moves.slice(0, game.viewPly)
}

async function startAnalysis() {
  if (!game.info) return
  dropHint()
  stopThinking()
  if (game.clock) stopClock()
  if (analysis.on) engine.stop()
  analysis.on = true
  const run = ++analysis.run
  const moves = analysedMoves()
  $("analysis-panel").dataset.on = "true"
  $("analyse").textContent = "Stop analysis"
  $("analysis-lines").textContent = ""
  $("analysis-lines").dataset.depth = "0"
  $("analysis-lines").dataset.fen = ""
  const info = await engine.game(game.variant, game.startFen, moves)
  if (run !== analysis.run || !info.ok) return
  $("analysis-lines").dataset.fen = info.fen
  showStatus()
  showGame()
  if (info.moves.length === 0) {
    $("analysis-status").textContent = "Nothing to analyse: the side to move has no legal move."
    return
  }
  const startPly = plyOfStart() + moves.length
  // The search goes no deeper than one iteration with a single legal move: the position
  // after it is analysed, and the move put in front of each of its lines.
  const forced = info.moves.length === 1 ? info.moves[0] : null
  if (forced) {
    const after = await engine.game(game.variant, game.startFen, [...moves, forced.uci])
    if (run !== analysis.run || !after.ok) return
    if (after.moves.length === 0) {
      $("analysis-status").textContent = `The only legal move, ${forced.san}, ends the game.`
      return
    }
  }
  $("analysis-status").textContent = "Analysing…"
  let reply
  try {
    reply = await engine.analyse(game.variant, game.startFen, forced ? [...moves, forced.uci] : moves, ANALYSIS_LINES,
      ANALYSIS_SEED, {analysis: (a) => { if (run === analysis.run) showAnalysis(a, startPly, forced) }})
  } catch (e) {
    if (e instanceof Cancelled) return
    reply = {ok: false, error: e.message}
  }
  if (run !== analysis.run) return
  $("analysis-status").textContent = reply.ok ? `Analysed to depth ${reply.depth}, as deep as the search goes.`
    : "The analysis stopped: " + reply.error
}

// One finished depth of the analysis: its lines, the best first, scores from White's side.
// After a forced move (the only legal one): the analysis of the position after it, the move
// put in front.
function showAnalysis(a, startPly, forced = null) {
  const list = $("analysis-lines")
  list.textContent = ""
  if (forced) {
    a = {...a, depth: a.depth + 1, lines: a.lines.slice(0, 1).map((l) => ({...l, score: -l.score,
      mate: l.mate === null ? null : l.mate > 0 ? -l.mate : -l.mate + 1,
      pv: [forced.san, ...l.pv], pv_uci: [forced.uci, ...l.pv_uci]}))}
  }
  list.dataset.depth = String(a.depth)
  const black = startPly % 2 === 1
  for (const line of a.lines) {
    const item = document.createElement("li")
    item.dataset.pv = line.pv_uci.join(" ")
    item.dataset.score = String(whiteScore(line, black))
    item.append(Object.assign(document.createElement("span"), {className: "score", textContent: scoreText(line, black)}),
      " ", numbered(line.pv, startPly))
    list.appendChild(item)
  }
  if (a.lines.length) showEval(whiteScore(a.lines[0], black))
  $("analysis-status").textContent = `Depth ${a.depth}, ${a.nodes.toLocaleString("en")} nodes, ${seconds(a.ms)}` +
    (a.lines.length < ANALYSIS_LINES ? ` (${a.lines.length === 1 ? "one legal move" : `${a.lines.length} legal moves`})` : "")
}

// Ends the analysis; the game goes on (the engine moves when it is its turn) unless told not to.
function stopAnalysis(goOn = true) {
  if (!analysis.on) return
  analysis.on = false
  analysis.run++
  engine.stop()
  $("analysis-panel").dataset.on = "false"
  $("analyse").textContent = "Analyse"
  const depth = $("analysis-lines").dataset.depth
  $("analysis-status").textContent = depth !== "0" ? `Stopped at depth ${depth}.` : "Stopped."
  if (goOn && game.info) refresh()
}

// -- a game from its PGN -------------------------------------------------------------------
// The tags (Variant, normal chess without it; FEN) and the moves in SAN of the first game of the text; comments,
// variations, move numbers, annotations and the result are passed over. A move is matched
// with the engine's SAN of the legal moves (checks, captures and = of promotions may be left
// out; 0-0 is O-O), or given in coordinates. The game is loaded with the player on the side to
// move at its end, to play on or analyse.

// The SAN of a move as the PGN's and the engine's are compared.
const plainSan = (san) => san.replace(/[+#!?]+$/, "").replace(/^0-0-0/, "O-O-O").replace(/^0-0/, "O-O")
  .replace(/e\.p\.$/, "").replace(/x/g, "").replace(/=/g, "")

function pgnParts(text) {
  const tags = {}
  for (const m of text.matchAll(/\[\s*(\w+)\s+"((?:[^"\\]|\\.)*)"\s*\]/g)) if (!(m[1] in tags)) tags[m[1]] = m[2].replace(/\\(.)/g, "$1")
  let body = text.replace(/\[\s*\w+\s+"(?:[^"\\]|\\.)*"\s*\]/g, " ").replace(/\{[^}]*\}/g, " ").replace(/;[^\n]*/g, " ")
  // Variations, innermost first.
  for (let before = ""; before !== body;) {
    before = body
    body = body.replace(/\([^()]*\)/g, " ")
  }
  const words = body.split(/\s+/).map((w) => w.replace(/^\d+\.+/, "")).filter((w) => w &&
    !/^\$\d+$/.test(w) && !/^(1-0|0-1|1\/2-1\/2|\*)$/.test(w) && !/^\d+\.*$/.test(w))
  return {tags, words}
}

async function loadPgn() {
  const text = $("pgn-input").value
  $("pgn-error").textContent = ""
  if (!text.trim()) {
    $("pgn-error").textContent = "Paste a PGN first."
    return
  }
  const {tags, words} = pgnParts(text)
  const named = (tags.Variant || "").toLowerCase()
  if (named && named !== "knightmate" && named !== "standard" && named !== "chess" && named !== "normal") {
    $("pgn-error").textContent = `Not loaded: the variant ${tags.Variant} is not one Tobrik plays.`
    return
  }
  // A PGN without a Variant tag is of normal chess.
  const variant = named === "knightmate" ? "knightmate" : "chess"
  const fen = tags.FEN || START_FEN
  const moves = []
  let info = await engine.game(variant, fen, [])
  if (!info.ok) {
    $("pgn-error").textContent = "Not loaded: its FEN is " + info.error
    return
  }
  for (const word of words) {
    const move = info.moves.find((m) => plainSan(m.san) === plainSan(word)) || info.moves.find((m) => m.uci === word)
    if (!move) {
      const number = `${Math.floor((plyOfFen(fen) + moves.length) / 2) + 1}${(plyOfFen(fen) + moves.length) % 2 ? "…" : "."}`
      $("pgn-error").textContent = `Not loaded: ${word} (move ${number}) is not a legal move there.`
      return
    }
    moves.push(move.uci)
    info = await engine.game(variant, fen, moves)
    if (!info.ok) {
      $("pgn-error").textContent = "Not loaded: " + info.error
      return
    }
  }
  $("variant").value = variant
  stopAnalysis(false)
  startGame(variant, info.turn, fen, {moves, seed: newSeed(), level: null, ended: null, engineScore: null, scores: {},
    clock: null})
  $("pgn-error").textContent = ""
  $("variant-hint").textContent = VARIANT_HINTS[variant] +
    ` The game is loaded (${moves.length} half-moves): you play ${COLOUR_NAMES[info.turn]} from here, or Analyse.`
}

// The half-moves before a FEN's position, by its move number and side to move.
function plyOfFen(fen) {
  const fields = fen.trim().split(/\s+/)
  return ((Number(fields[5]) || 1) - 1) * 2 + (fields[1] === "b" ? 1 : 0)
}

// -- the score graph --------------------------------------------------------------------------
// Once the game is over: the engine's score after each of its moves still in the game, from
// White's side, White's part of the graph white (the middle line a level game; mates and
// scores past ten pawns at the edge).

function showGraph() {
  const over = gameResult().result !== "*"
  const plies = Object.keys(game.scores).map(Number).filter((p) => p <= game.moves.length).sort((a, b) => a - b)
  $("graph-panel").hidden = !over || plies.length === 0
  const svg = $("graph")
  svg.textContent = ""
  svg.dataset.points = over ? String(plies.length) : "0"
  if (!over || plies.length === 0) return
  const W = 400, H = 120
  const x = (p) => (game.moves.length <= 1 ? W / 2 : ((p - 1) / (game.moves.length - 1)) * W)
  const y = (cp) => H / 2 - (Math.max(-1000, Math.min(1000, cp)) / 1000) * (H / 2 - 4)
  const make = (name, attributes) => {
    const e = document.createElementNS("http://www.w3.org/2000/svg", name)
    for (const [k, v] of Object.entries(attributes)) e.setAttribute(k, String(v))
    svg.appendChild(e)
    return e
  }
  const line = plies.map((p) => `${x(p).toFixed(1)},${y(game.scores[p]).toFixed(1)}`)
  // From a level start at the left edge.
  make("polygon", {class: "white", points: `0,${H} 0,${H / 2} ${line.join(" ")} ${x(plies[plies.length - 1]).toFixed(1)},${H}`})
  make("line", {class: "middle", x1: 0, y1: H / 2, x2: W, y2: H / 2})
  for (const p of plies) make("circle", {class: "point", cx: x(p).toFixed(1), cy: y(game.scores[p]).toFixed(1), r: 2}).dataset.ply = String(p)
}

// -- the clocks ----------------------------------------------------------------------------
// A time control "m+s" gives each side m minutes and adds s seconds after each of its moves.
// A side's clock runs while it is to move; the engine's search takes its time from its own
// clock (tobrik_play plans it as tobrik-uci plans "go wtime ... winc ..."). A side whose clock
// runs out loses, unless the other side has only its king left: then the game is a draw.

function newClock(control) {
  const m = /^(\d+)\+(\d+)$/.exec(control || "")
  if (!m) return null
  const base = Number(m[1]) * 60000
  return {base, increment: Number(m[2]) * 1000, left: {w: base, b: base}, running: null, since: 0, flagged: null,
    at: [{w: base, b: base}]}
}

const other = (side) => (side === "w" ? "b" : "w")

// The milliseconds left on a side's clock now.
function clockLeft(side) {
  const c = game.clock
  return c.left[side] - (c.running === side ? performance.now() - c.since : 0)
}

// Stops the clock that runs, charging its side the time taken.
function stopClock() {
  const c = game.clock
  if (!c || !c.running) return
  c.left[c.running] = clockLeft(c.running)
  c.running = null
  showClocks()
}

// Starts the side's clock (it goes on running if it runs already).
function runClock(side) {
  const c = game.clock
  if (c.flagged || c.running === side) return
  stopClock()
  c.running = side
  c.since = performance.now()
  showClocks()
}

// The clocks as they stood when the game reached this many half-moves, for a take-back.
function keepClockAt(length) {
  const c = game.clock
  if (!Array.isArray(c.at)) c.at = []
  c.at.length = Math.min(c.at.length, length)
  c.at[length] = {w: c.left.w, b: c.left.b}
}

// A take-back to this many half-moves: the clocks as they stood then (a flag that fell after
// it is lifted), or as they are when the page does not know them.
function clocksBackTo(length) {
  const c = game.clock
  if (!c) return
  c.flagged = null
  const then = Array.isArray(c.at) ? c.at[length] : null
  if (then && Number.isFinite(then.w) && Number.isFinite(then.b)) c.left = {w: then.w, b: then.b}
  else if (c.left.w <= 0 || c.left.b <= 0) c.left = {w: Math.max(c.left.w, 1000), b: Math.max(c.left.b, 1000)}
  if (Array.isArray(c.at)) c.at.length = Math.min(c.at.length, length + 1)
  showClocks()
}

// The side moved: its clock stops, and gets the increment.
function moveMade(side) {
  const c = game.clock
  if (c.flagged) return
  stopClock()
  c.left[side] += c.increment
}

// Whether a side has nothing but its king (on the board library's placement).
function bareKing(placement, side) {
  const mine = side === "w" ? /[PNBRQ]/ : /[pnbrq]/
  return !mine.test(placement)
}

// The side's clock ran out: the game ends (the engine's search, if it ran, is dropped).
function flag(side) {
  const c = game.clock
  c.left[side] = 0
  c.running = null
  c.flagged = side
  stopThinking()
  showGame()
  sound("end")
}

// The result as it stands: the engine's (mate and draws), or the flag that fell.
function gameResult() {
  const info = game.info
  const c = game.clock
  if (c && c.flagged && info) {
    if (bareKing(info.board, other(c.flagged))) return {result: "1/2-1/2", reason: "time forfeit, no mating material"}
    return {result: c.flagged === "w" ? "0-1" : "1-0", reason: "time forfeit"}
  }
  if (game.ended) return game.ended
  return info ? {result: info.result, reason: info.reason} : {result: "*", reason: ""}
}

// The time as a clock shows it: 4:05, and tenths under 20 seconds (0:07.3).
function clockText(ms) {
  const t = Math.max(0, ms)
  if (t < 20000) return `0:${String(Math.floor(t / 1000)).padStart(2, "0")}.${Math.floor((t % 1000) / 100)}`
  const s = Math.ceil(t / 1000)
  return `${Math.floor(s / 60)}:${String(s % 60).padStart(2, "0")}`
}

// Draws both clocks, the side at the bottom of the board below it; flags a clock run out.
function showClocks() {
  const c = game.clock
  for (const id of ["clock-top", "clock-bottom"]) {
    const e = $(id)
    e.hidden = !c
    if (!c) continue
    const side = (id === "clock-bottom") === (orientation === COLOR.white) ? "w" : "b"
    const left = clockLeft(side)
    const who = `${COLOUR_NAMES[side]} · ${side === game.human ? "you" : "Tobrik"}`
    if (e.dataset.side !== side || !e.firstChild) {
      e.textContent = ""
      e.append(Object.assign(document.createElement("span"), {className: "who"}),
        Object.assign(document.createElement("span"), {className: "time"}))
    }
    e.dataset.side = side
    e.firstChild.textContent = who
    e.lastChild.textContent = clockText(left)
    e.dataset.ms = String(Math.max(0, Math.round(left)))
    e.dataset.running = String(c.running === side)
    e.dataset.low = String(left < 10000)
  }
  $("clock-hint").hidden = !c
}

let clockTicks = 0
setInterval(() => {
  const c = game.clock
  if (!c) return
  if (c.running && clockLeft(c.running) <= 0) flag(c.running)
  showClocks()
  if (c.running && ++clockTicks % 10 === 0) keepGame()
}, 100)

// -- showing it --------------------------------------------------------------------------

function setStatus(state, text, extra = {}) {
  const status = $("status")
  status.dataset.state = state
  status.dataset.result = extra.result || ""
  status.dataset.reason = extra.reason || ""
  status.textContent = text
}

const COLOUR_NAMES = {w: "White", b: "Black"}

function showStatus() {
  const info = game.info
  if (!info) return
  const over = gameResult()
  if (over.reason === "resignation" || over.reason === "draw agreed") {
    const text = over.reason === "draw agreed" ? "Draw agreed"
      : `${COLOUR_NAMES[game.human]} resigned: ${COLOUR_NAMES[other(game.human)]} wins`
    setStatus("over", `${text} (${over.result === "1/2-1/2" ? "½–½" : over.result.replace("-", "–")})`, over)
    return
  }
  if (over.reason === "time forfeit" || over.reason === "time forfeit, no mating material") {
    const loser = COLOUR_NAMES[game.clock.flagged]
    const shown = over.result === "1/2-1/2" ? "½–½" : over.result.replace("-", "–")
    const text = over.result === "1/2-1/2"
      ? `${loser} ran out of time, but ${COLOUR_NAMES[other(game.clock.flagged)]} has no pieces to mate with: a draw`
      : `${loser} lost on time: ${COLOUR_NAMES[other(game.clock.flagged)]} wins`
    setStatus("over", `${text} (${shown})`, over)
    return
  }
  if (info.result !== "*") {
    const shown = info.result === "1/2-1/2" ? "½–½" : info.result.replace("-", "–")
    let text
    if (info.reason === "checkmate") text = `Checkmate: ${info.result === "1-0" ? "White" : "Black"} wins`
    else if (info.reason === "stalemate") text = "Stalemate: a draw"
    else if (info.reason === "threefold repetition") text = "Draw by threefold repetition"
    else if (info.reason === "fifty-move rule") text = "Draw by the fifty-move rule"
    else if (info.reason === "bare kings") text = "Draw: only the kings are left"
    else text = "Draw: neither side can mate"
    setStatus("over", `${text} (${shown})`, info)
    return
  }
  const check = info.check ? "Check! " : ""
  if (analysis.on) setStatus("analysing", `${check}Analysing: Tobrik does not play until you stop the analysis`)
  else if (thinking) setStatus("thinking", `${check}${engineName} is thinking… (${limitsText(searchBounds)})`)
  else if (info.turn === game.human) setStatus("your-move", `${check}Your move (${COLOUR_NAMES[info.turn]})`)
  else setStatus("waiting", `${check}${engineName} to move`)
}

function showGame() {
  const info = game.info
  if (!info) return
  // The board takes input again once its pieces are where the position has them: the page
  // marks it with the FEN it has drawn.
  // While the player looks at an earlier position, the board stays on it.
  if (game.viewPly === null) {
    $("board").dataset.drawn = ""
    board.setPosition(info.board, true).then(() => {
      if ($("fen").value === info.fen && game.viewPly === null) $("board").dataset.drawn = info.fen
    })
    drawMarkers(info)
  }
  showMoves()
  showStatus()
  $("fen").value = info.fen
  $("pgn").value = pgn()
  $("takeback").disabled = game.moves.length === 0
  const open = gameResult().result === "*"
  $("resign").disabled = !open
  $("hint").disabled = !humanToMove() || hinting
  $("offer-draw").disabled = !open
  $("board").dataset.fen = info.fen
  showGraph()
  keepGame()
}

// The last move's squares and the king in check.
function drawMarkers(info) {
  board.removeMarkers(MARKER_TYPE.square)
  board.removeMarkers(MARKER_TYPE.circleDanger)
  const last = info.history_uci[info.history_uci.length - 1]
  if (last) {
    board.addMarker(MARKER_TYPE.square, last.slice(0, 2))
    board.addMarker(MARKER_TYPE.square, last.slice(2, 4))
  }
  if (info.check) {
    const king = kingSquare(info.board, info.turn)
    if (king) board.addMarker(MARKER_TYPE.circleDanger, king)
  }
}

function kingSquare(placement, colour) {
  const king = colour === "w" ? "K" : "k"
  const ranks = placement.split("/")
  for (let r = 0; r < 8; r++) {
    let file = 0
    for (const c of ranks[r]) {
      if (c >= "1" && c <= "8") file += Number(c)
      else {
        if (c === king) return "abcdefgh"[file] + (8 - r)
        file++
      }
    }
  }
  return null
}

// The moves of the game in SAN, numbered: "1. e4 e5 2. Nf3", "1... e5" from a position
// with Black to move.
function showMoves() {
  const list = $("moves")
  list.textContent = ""
  const history = game.info.history
  let ply = plyOfStart()
  let item = null
  history.forEach((san, i) => {
    if (!item || ply % 2 === 0) {
      item = document.createElement("li")
      item.value = Math.floor(ply / 2) + 1
      list.appendChild(item)
      if (ply % 2 === 1) item.append(Object.assign(document.createElement("span"), {className: "move", textContent: "…"}))
    }
    const move = document.createElement("span")
    move.className = "move" + (i === history.length - 1 ? " last" : "") + (i + 1 === game.viewPly ? " viewed" : "")
    move.textContent = san
    move.dataset.ply = String(i + 1)
    move.dataset.uci = game.info.history_uci[i]
    item.append(move, " ")
    ply++
  })
  list.scrollTop = list.scrollHeight
}

function numbered(sans, startPly) {
  const parts = []
  sans.forEach((san, i) => {
    const ply = startPly + i
    if (ply % 2 === 0) parts.push(`${ply / 2 + 1}.`)
    else if (i === 0) parts.push(`${(ply + 1) / 2}...`)
    parts.push(san)
  })
  return parts.join(" ")
}

function scoreText(iteration, blackToMove) {
  // Shown from White's side, as the move list reads.
  if (iteration.mate !== null) {
    const mate = blackToMove ? -iteration.mate : iteration.mate
    return mate > 0 ? `#${mate}` : `#-${-mate}`
  }
  const score = (blackToMove ? -iteration.score : iteration.score) / 100
  return (score > 0 ? "+" : "") + score.toFixed(2)
}

function clearThinking() {
  $("thinking").tBodies[0].textContent = ""
}

const seconds = (ms) => (ms / 1000).toFixed(2) + " s"

// The progress line: how far the search under way has come.
function showProgress(p) {
  const line = $("progress")
  line.dataset.kind = p ? "progress" : ""
  if (!p) {
    line.textContent = thinking ? "Starting the search…" : ""
    return
  }
  line.textContent = `Depth ${p.depth}: move ${p.number} of ${p.of} (${p.move}), ` +
    `${p.nodes.toLocaleString("en")} nodes, ${seconds(p.ms)}; best so far ${p.best}`
  Object.assign(line.dataset, {depth: p.depth, number: p.number, nodes: p.nodes, ms: p.ms, best: p.best_uci})
}

// The progress line once the engine has moved: how the move was chosen.
function showPlayed(text, kind, result) {
  const line = $("progress")
  line.textContent = text
  line.dataset.kind = kind
  line.dataset.best = result.best
  line.dataset.ms = result.ms === undefined ? "" : result.ms
  line.dataset.depth = result.depth === undefined ? "" : result.depth
}

function showIteration(iteration, startPly) {
  const row = document.createElement("tr")
  const cells = [
    String(iteration.depth),
    scoreText(iteration, startPly % 2 === 1),
    iteration.nodes.toLocaleString("en"),
    (iteration.ms / 1000).toFixed(2) + " s",
    numbered(iteration.pv, startPly)
  ]
  cells.forEach((text, i) => {
    const cell = document.createElement("td")
    cell.textContent = text
    if (i === 4) cell.className = "line"
    row.appendChild(cell)
  })
  row.dataset.depth = String(iteration.depth)
  row.dataset.pv = iteration.pv_uci.join(" ")
  const body = $("thinking").tBodies[0]
  body.insertBefore(row, body.firstChild)
}

function pgn() {
  const info = game.info
  const today = new Date()
  const date = `${today.getFullYear()}.${String(today.getMonth() + 1).padStart(2, "0")}.${String(today.getDate()).padStart(2, "0")}`
  const you = "You"
  // The engine is named with its level, and a level below full strength gives its rating.
  const level = game.level || chosenLevel()
  const player = `${engineName} (${level.name})`
  const tags = [
    ["Event", `${VARIANT_NAMES[game.variant]} against ${player}`],
    ["Site", "Tobrik in the browser"],
    ["Date", date],
    ["Round", "-"],
    ["White", game.human === "w" ? you : player],
    ["Black", game.human === "b" ? you : player],
    ["Result", gameResult().result]
  ]
  if (game.clock) tags.push(["TimeControl", `${game.clock.base / 1000}+${game.clock.increment / 1000}`])
  if (level.elo) tags.push([game.human === "w" ? "BlackElo" : "WhiteElo", String(level.elo)])
  if (game.variant === "knightmate") tags.push(["Variant", "Knightmate"])
  // The start position of Knightmate writes its king-stepping pieces as M.
  const usualStart = game.variant === "knightmate" ? START_FEN.replace(/n/g, "m").replace(/N/g, "M") : START_FEN
  if (info.start !== usualStart) tags.push(["SetUp", "1"], ["FEN", info.start])
  const over = gameResult()
  if (over.result !== "*") tags.push(["Termination", over.reason === "checkmate" ? "normal" : over.reason])
  const head = tags.map(([k, v]) => `[${k} "${v.replace(/\\/g, "\\\\").replace(/"/g, '\\"')}"]`).join("\n")
  const words = numbered(info.history, plyOfStart()).split(" ").filter((w) => w)
  words.push(over.result)
  const lines = []
  let line = ""
  for (const w of words) {
    if (line && line.length + 1 + w.length > 79) {
      lines.push(line)
      line = w
    } else {
      line = line ? line + " " + w : w
    }
  }
  lines.push(line)
  return head + "\n\n" + lines.join("\n") + "\n"
}

async function copy(text, button) {
  const label = button.textContent
  try {
    await navigator.clipboard.writeText(text)
    button.textContent = "Copied"
  } catch {
    button.textContent = "Select and copy by hand"
  }
  setTimeout(() => { button.textContent = label }, 1200)
}

// -- play offline ------------------------------------------------------------------------
// The service worker (sw.js) keeps a copy of every file of the page when it installs (both
// variants' pieces among them) and of every file it sees, and serves the copy when the server
// cannot be reached: after the first visit the page starts and plays either variant without a
// server. The page tells it the files it has loaded before the worker came as well; the
// worker answers once they are kept.

function keepForOffline() {
  if (!("serviceWorker" in navigator) || !location.protocol.startsWith("http")) return
  navigator.serviceWorker.register("sw.js").then(() => navigator.serviceWorker.ready).then((registration) => {
    const files = performance.getEntriesByType("resource").map((e) => e.name)
      .filter((url) => new URL(url).origin === location.origin)
    files.push(location.href.split("#")[0], new URL("worker.js", location.href).href,
      new URL("manifest.webmanifest", location.href).href)
    const channel = new MessageChannel()
    channel.port1.onmessage = (event) => {
      document.body.dataset.offline = event.data.ok ? "kept" : "not-kept"
      $("offline").textContent = event.data.ok
        ? "Kept in this browser: the page starts and plays without a connection."
        : "Not kept for offline play: " + event.data.error
    }
    registration.active.postMessage({type: "keep", files: [...new Set(files)]}, [channel.port2])
  }, () => {
    // No service worker here (a private window, or the server's types): the page plays online.
  })
}

// -- start ---------------------------------------------------------------------------------

const startedAt = performance.now()
restoreSettings()
for (const id of SETTING_FIELDS) $(id).addEventListener("change", keepSettings)
for (const id of ["limit-time", "limit-depth", "sound"]) $(id).addEventListener("change", keepSettings)
// The clock that runs is kept as it stands when the page goes.
window.addEventListener("pagehide", keepGame)
makeBoard("chess")
$("new-game").addEventListener("click", () => startGame($("variant").value, $("colour").value, START_FEN))
$("takeback").addEventListener("click", takeBack)
$("move-now").addEventListener("click", moveNow)
$("resign").addEventListener("click", resign)
$("hint").addEventListener("click", hint)
$("moves").addEventListener("click", (e) => {
  const move = e.target.closest(".move[data-ply]")
  if (move) view(Number(move.dataset.ply))
})
document.addEventListener("keydown", onKey)
$("back-to-game").addEventListener("click", () => view(null))
$("take-back-here").addEventListener("click", takeBackToView)
$("offer-draw").addEventListener("click", offerDraw)
$("analyse").addEventListener("click", () => (analysis.on ? stopAnalysis() : startAnalysis()))
$("load-pgn").addEventListener("click", loadPgn)
for (const id of Object.keys(FIELDS)) $(id).addEventListener("change", () => fieldValue(id))
$("depth-cap").textContent = String(DEPTH_TIME_CAP)
$("level").addEventListener("change", () => { if (game.info && !thinking) $("pgn").value = pgn() })
$("flip").addEventListener("click", () => {
  orientation = orientation === COLOR.white ? COLOR.black : COLOR.white
  turnBoard(orientation)
  showClocks()
})
$("setup").addEventListener("click", setUpFromFen)
$("fen-input").addEventListener("keydown", (e) => { if (e.key === "Enter") setUpFromFen() })
$("copy-fen").addEventListener("click", (e) => copy($("fen").value, e.currentTarget))
$("copy-pgn").addEventListener("click", (e) => copy($("pgn").value, e.currentTarget))
$("variant").addEventListener("change", () => {
  $("variant-hint").textContent = VARIANT_HINTS[$("variant").value] +
    ($("variant").value !== game.variant ? " Press New game to play it." : "")
})

engine.ready.then(async (version) => {
  engineName = version.name
  $("version").textContent = `${version.name} by ${version.author}, in WebAssembly`
  $("new-game").disabled = false
  $("setup").disabled = false
  $("analyse").disabled = false
  $("load-pgn").disabled = false
  $("loading").hidden = true
  await openKeptGame()
  document.body.dataset.ready = "true"
  keepForOffline()
  // From the start of the navigation to the engine's workers ready and the game set up.
  window.tobrikReadyAt = performance.now()
  window.tobrikReadyMs = performance.now() - startedAt
}, (error) => {
  $("loading").hidden = true
  setStatus("error", "Tobrik cannot start: " + error.message + ".")
  $("version").textContent = "the engine cannot start"
})
// For the tests: the engine's workers, as the page drives them, and the game with its clocks.
window.tobrikEngine = engine
window.tobrikGame = game
