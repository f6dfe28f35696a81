// A real llama.cpp server (tools/llama/build) for the page's tests, started
// and stopped through tools/llama/serve, the launcher the black-box tests use
// too: on 127.0.0.1 and a free port, stopped with its own children (a
// router's model servers). SLOTS_LLAMA_DIR names the built server's folder.
//
// Nothing here assumes how fast this machine is: slowSpeed() measures the
// slow model once per run, tokensFor() sizes a generation from that figure,
// and generate() streams one that a test cancels once it has seen what it
// needs.
import { spawn } from 'node:child_process';
import { readFileSync, renameSync, writeFileSync } from 'node:fs';
import { after } from 'node:test';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { ROOT } from '../../browser/helpers/paths.mjs';

const SERVE = join(ROOT, 'tools', 'llama', 'serve');

/** One model of the built server's folder, then llama-server's `more`. */
export const modelArgs = (name, ...more) => ['--model', name, ...more];

/**
 * llama-server's arguments for `slots` slots, each with a context (whole K,
 * 2K at least) that holds a generation of `tokens` and its prompt.
 */
export function contextArgs(tokens, slots = 2) {
  const perSlot = Math.max(2048, Math.ceil((tokens + 64) / 1024) * 1024);
  return ['-np', String(slots), '-c', String(perSlot * slots)];
}

/** slow.gguf with contextArgs(tokens, slots), then llama-server's `more`. */
export const slowArgs = (tokens, slots = 2, ...more) =>
  modelArgs('slow.gguf', ...contextArgs(tokens, slots), ...more);

/** A router over models of these names (each the small model). */
export const routerArgs = (names) => ['--router', names.join(',')];

// Runs the launcher; resolves to it once the server is healthy.
function launch(args) {
  const child = spawn(SERVE, args, { stdio: ['pipe', 'pipe', 'pipe'] });
  child.exited = new Promise((resolve) => child.once('exit', resolve));
  // Closing its input after it ended on its own is no failure.
  child.stdin.on('error', () => {});
  let out = '';
  let err = '';
  child.stderr.on('data', (chunk) => (err += chunk));
  return new Promise((resolve, reject) => {
    child.stdout.on('data', (chunk) => {
      out += chunk;
      const port = /^\{"port":(\d+),"pid":\d+\}\n/.exec(out)?.[1];
      if (port) resolve({ child, port: Number(port) });
    });
    child.exited.then(() => reject(new Error(`llama-server did not start:\n${err}`)));
  });
}

/**
 * Starts llama-server through the launcher with `args` (see modelArgs and
 * routerArgs) and waits for /health. Returns
 * { base, port, get(path), post(path, body), stop(), start(), close() }.
 */
export async function startLlama(args) {
  let child = null;
  const api = {
    async get(path, headers = {}) {
      const r = await fetch(api.base + path, { headers });
      return { status: r.status, body: await r.json().catch(() => null) };
    },
    async post(path, body) {
      const r = await fetch(api.base + path, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify(body),
      });
      return { status: r.status, body: await r.json().catch(() => null) };
    },
    /** Starts it (again on the same port once it has one). */
    async start() {
      const started = await launch(api.port ? ['--port', String(api.port), ...args] : args);
      child = started.child;
      api.port = started.port;
      api.base = `http://127.0.0.1:${api.port}`;
      return api;
    },
    /** Stops the server; resolves once it and its own children are gone. */
    async stop() {
      if (!child || child.exitCode !== null || child.signalCode !== null) return;
      // The end of its input tells the launcher to stop the server.
      child.stdin.end();
      await child.exited;
    },
    close: () => api.stop(),
  };
  return api.start();
}

/**
 * For a test file: a function that starts a server as startLlama does; every
 * server it started is stopped when the file's tests are done.
 */
export function useLlamas() {
  const servers = [];
  after(() => Promise.all(servers.map((x) => x.close())));
  return async (args) => {
    const server = await startLlama(args);
    servers.push(server);
    return server;
  };
}

/** Waits until `check` resolves truthy (at most `ms`), and returns that. */
export async function until(check, what, ms = 30000) {
  const end = Date.now() + ms;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`gave up waiting for ${what}`);
    await sleep(100);
  }
}

// The tokens of the completion that measures the speed: a few seconds at most.
const MEASURE_TOKENS = 128;
// How much faster than measured the machine may turn out while a test runs:
// the figure is taken once, perhaps while something else ran for a while.
const MARGIN = 3;

let measured = null;

/**
 * The generation speed of slow.gguf on this machine, in tokens/s: a slot
 * alone, by the server's own timings of a short completion. Measured once
 * per run: tools/test-llama names a folder of the run in SLOTS_LLAMA_RUN,
 * where the figure is kept for every test file; without it, once per
 * process.
 */
export function slowSpeed() {
  measured ??= (async () => {
    const run = process.env.SLOTS_LLAMA_RUN;
    const file = run ? join(run, 'slow-speed') : null;
    if (file) {
      try {
        const kept = Number(readFileSync(file, 'utf8'));
        if (kept > 0) return kept;
      } catch {}
    }
    const server = await startLlama(modelArgs('slow.gguf'));
    let speed;
    try {
      const r = await server.post('/completion', {
        prompt: 'Once upon a time', n_predict: MEASURE_TOKENS, ignore_eos: true, cache_prompt: false,
      });
      speed = r.body?.timings?.predicted_per_second;
      if (!(speed > 0)) throw new Error(`no speed in the answer: ${JSON.stringify(r.body)}`);
    } finally {
      await server.close();
    }
    if (file) {
      writeFileSync(`${file}.${process.pid}`, String(speed));
      renameSync(`${file}.${process.pid}`, file);
    }
    console.log(`slow.gguf generates ${speed.toFixed(1)} tokens/s on this machine`);
    return speed;
  })();
  return measured;
}

/**
 * Tokens that keep a slot of slow.gguf generating for at least `seconds`
 * here, even should the machine turn out faster than measured (and more
 * when it shares the slot's speed with another slot).
 */
export async function tokensFor(seconds) {
  return Math.ceil(MARGIN * seconds * (await slowSpeed()));
}

/**
 * Starts generating `n` tokens on `server` (`prompt`; `more`: other members
 * of the request, such as a router's `model`), streamed with the server's
 * own timings at every token. Returns:
 *   rate(from, to)  the server's own speed, by its own clock, over the
 *              tokens it generated between those times (Date.now()); null
 *              with fewer than two of them
 *   done       resolves once the request ends, by itself or cancelled, to
 *              { timings, cancelled }
 *   cancel()   closes the request, which ends its task on the server;
 *              resolves as `done`
 */
export function generate(server, n, { prompt = 'Once upon a time', ...more } = {}) {
  const abort = new AbortController();
  let timings = null;
  let ended = false;
  // Each token: [predicted_n, predicted_ms], by the server's clock from the
  // request's first token; `first` is when that was by this process's clock,
  // from the token that came soonest (a busy machine delays some).
  const tokens = [];
  let first = Infinity;
  const done = (async () => {
    try {
      const r = await fetch(`${server.base}/completion`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({
          prompt, n_predict: n, ignore_eos: true, cache_prompt: false,
          stream: true, timings_per_token: true, ...more,
        }),
        signal: abort.signal,
      });
      if (!r.ok) throw new Error(`the completion failed: ${r.status} ${await r.text()}`);
      const text = new TextDecoder();
      let rest = '';
      for await (const chunk of r.body) {
        rest += text.decode(chunk, { stream: true });
        const lines = rest.split('\n');
        rest = lines.pop();
        for (const line of lines) {
          if (!line.startsWith('data: ')) continue;
          const event = JSON.parse(line.slice(6));
          if (event.timings) {
            timings = event.timings;
            tokens.push([timings.predicted_n, timings.predicted_ms]);
            first = Math.min(first, Date.now() - timings.predicted_ms);
          }
        }
      }
      ended = true;
    } catch (e) {
      if (!abort.signal.aborted) throw e;
    }
    return { timings, cancelled: !ended };
  })();
  // A failure shows where `done` is awaited; a test that gave up first
  // leaves no unhandled rejection behind.
  done.catch(() => {});
  return {
    rate(from, to) {
      const inside = tokens.filter(([, ms]) => ms >= from - first && ms <= to - first);
      if (inside.length < 2) return null;
      const [a, b] = [inside[0], inside.at(-1)];
      return b[1] > a[1] ? ((b[0] - a[0]) * 1000) / (b[1] - a[1]) : null;
    },
    done,
    cancel() {
      if (!ended) abort.abort();
      return done;
    },
  };
}
