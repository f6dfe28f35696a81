(function () {
  'use strict';

  // The page script: its pieces joined end to end at build time, in the
  // order of order.txt, which says what each holds. This one opens the
  // function that holds them all, and the last one closes it. The pure pieces
  // come first: tests/page runs them under node.

  // How often the page polls while it is visible.
  var POLL_MS = 1500;
  // Speeds come from the counts of the answers of the last few seconds; a
  // rate needs answers at least a second apart.
  var WINDOW_MS = 6000;
  var MIN_SPAN_MS = 1000;
  // An answer whose updated_epoch is more than this many seconds old is stale.
  var STALE_S = 15;
  // The context bar warns from this share of the context (percent, rounded)
  // and is full from the next.
  var CTX_WARN_PCT = 70;
  var CTX_FULL_PCT = 90;
  // What a speed shows until it is measured.
  var DASH = '\u2013';

  function num(n) {
    n = Number(n);
    return isNaN(n) ? 0 : n;
  }

  function fmtCtx(n) {
    n = num(n);
    return n >= 1024 ? Math.round(n / 1024) + 'K' : String(n);
  }

  function fmtNum(n) {
    return num(n).toLocaleString('en-US');
  }

  function present(v) {
    return v !== undefined && v !== null;
  }

  // Text from an answer, for a row that stays one line: line breaks, tabs and
  // other control characters become spaces (spaces stay as they are).
  function oneLine(v) {
    return String(v).replace(/[\u0000-\u001f\u007f\u0085\u2028\u2029]/g, ' ');
  }

  // An error member as text; llama.cpp servers send an object with a message.
  function errText(err) {
    if (typeof err === 'object' && typeof err.message === 'string') return err.message;
    return String(err);
  }

  // An answer with slots to draw: no error and a non-empty slots array.
  function hasSlots(d) {
    return !!d && !d.error && Array.isArray(d.slots) && d.slots.length > 0;
  }

  // An answer whose updated_epoch (a number, in seconds) is more than STALE_S
  // seconds before `nowMs`.
  function isStale(d, nowMs) {
    return (
      typeof d.updated_epoch === 'number' && Math.floor(nowMs / 1000) - d.updated_epoch > STALE_S
    );
  }

  // Accepts the flat schema of a session's slots.json and the raw schema of a
  // llama.cpp server's /slots reply.
  function normSlot(s) {
    var t = s.timings;
    var first = s.next_token ? s.next_token[0] : undefined;
    var n = {
      id: s.id,
      is_processing: !!s.is_processing,
      n_ctx: Number(s.n_ctx || 0),
      tg: Number(present(s.tg) ? s.tg : t && t.predicted_per_second ? t.predicted_per_second : 0),
      pp: Number(present(s.pp) ? s.pp : t && t.prompt_per_second ? t.prompt_per_second : 0),
      n_prompt_tokens: Number(
        present(s.n_prompt_tokens) ? s.n_prompt_tokens : s.n_past ? s.n_past : 0
      ),
      n_prompt_tokens_processed: Number(
        present(s.n_prompt_tokens_processed) ? s.n_prompt_tokens_processed : 0
      ),
      n_decoded: Number(
        present(s.n_decoded) ? s.n_decoded : first && first.n_decoded ? first.n_decoded : 0
      )
    };
    // Servers that report the cached part of the prompt count the generated
    // tokens in n_prompt_tokens as well.
    if (typeof s.n_prompt_tokens_cache === 'number') {
      n.n_prompt_tokens_cache = s.n_prompt_tokens_cache;
    }
    return n;
  }

  // A busy slot of a llama.cpp server (it names its task) that sends no speed
  // of its own: current servers send none, so the page measures them.
  function measured(s) {
    return (
      !!s.is_processing &&
      present(s.id_task) &&
      !present(s.tg) &&
      !present(s.pp) &&
      !s.timings
    );
  }

  // The rate per second of `key` over the samples (least squares, so one late
  // answer moves it little), or null when they span less than MIN_SPAN_MS.
  function rate(samples, key) {
    if (samples.length < 2) return null;
    var first = samples[0].t;
    var span = samples[samples.length - 1].t - first;
    if (span < MIN_SPAN_MS) return null;
    var n = samples.length;
    var mt = 0;
    var mv = 0;
    samples.forEach(function (p) {
      mt += (p.t - first) / n;
      mv += p[key] / n;
    });
    var num = 0;
    var den = 0;
    samples.forEach(function (p) {
      num += (p.t - first - mt) * (p[key] - mv);
      den += (p.t - first - mt) * (p.t - first - mt);
    });
    return den > 0 ? (num / den) * 1000 : null;
  }

  // The live speeds of a measured slot after an answer at `now` with the
  // counts of `n`, from its speeds at the last answer of the same task
  // (`old`, null for a new one): `samples`, the counts of the answers of the
  // last WINDOW_MS; tg from the growth of n_decoded since decoding began, pp
  // from the growth of n_prompt_tokens_processed while it grows (kept once
  // the prompt is read). A speed not measured yet is null, and one measured
  // before is kept while the samples give none. `old` is left as it was.
  function measure(old, n, now) {
    var t = { samples: null, tg: old ? old.tg : null, pp: old ? old.pp : null };
    t.samples = (old ? old.samples : []).filter(function (p) {
      return p.t >= now - WINDOW_MS && p.t < now;
    });
    t.samples.push({ t: now, dec: n.n_decoded, proc: n.n_prompt_tokens_processed });
    var decoding = t.samples.filter(function (p) {
      return p.dec > 0;
    });
    var tg = rate(decoding, 'dec');
    if (tg !== null) t.tg = Math.max(0, tg);
    // The prompt's samples: up to the first one with the final count.
    var reading = [];
    for (var i = 0; i < t.samples.length; i++) {
      reading.push(t.samples[i]);
      if (t.samples[i].proc === n.n_prompt_tokens_processed) break;
    }
    if (reading[0].proc < n.n_prompt_tokens_processed) {
      var pp = rate(reading, 'proc');
      if (pp !== null) t.pp = Math.max(0, pp);
    }
    return t;
  }

  // The prompt count shown, the part of it served from cache, and the context
  // the slot fills.
  function tokenCounts(n) {
    if (present(n.n_prompt_tokens_cache)) {
      return {
        prompt: Math.max(0, n.n_prompt_tokens - n.n_decoded),
        cached: n.n_prompt_tokens_cache,
        used: n.n_prompt_tokens
      };
    }
    return {
      prompt: n.n_prompt_tokens,
      cached: Math.max(0, n.n_prompt_tokens - n.n_prompt_tokens_processed),
      used: n.n_prompt_tokens + n.n_decoded
    };
  }

  // The share of the context in use, in whole percent up to 100, or null
  // when the slot has no context size. Counts that are negative or not
  // numbers give 0, an empty bar rather than a full one.
  function ctxFill(used, nCtx) {
    if (!(nCtx > 0)) return null;
    var fill = Math.min(100, Math.round((used / nCtx) * 100));
    return fill >= 0 ? fill : 0;
  }

  function barClass(fill) {
    return fill >= CTX_FULL_PCT ? 'sl-bar full' : fill >= CTX_WARN_PCT ? 'sl-bar warn' : 'sl-bar';
  }

  // What a busy slot's rows say. `live` is the live speeds of a measured
  // slot (measure): its speeds as far as measured, a dash until then, and the prompt state while
  // nothing is decoded yet; other slots show the speeds they send.
  function busyFigures(n, live) {
    var c = tokenCounts(n);
    var share = c.prompt > 0 ? (c.cached / c.prompt) * 100 : 0;
    var tg = live ? live.tg : n.tg;
    var pp = live ? live.pp : n.pp;
    var remain = Math.max(0, n.n_ctx - c.used);
    return {
      reading: !!live && n.n_decoded === 0,
      tg: 'tg: ' + (tg === null ? DASH : tg.toFixed(1)) + ' t/s',
      pp: 'pp: ' + (pp === null ? DASH : Math.round(pp)) + ' t/s',
      prompt: 'prompt: ' + fmtNum(c.prompt) + '   cache: ' + share.toFixed(1) + '%',
      decoded:
        'decoded: ' + fmtNum(n.n_decoded) + '   remain: ' + fmtNum(remain) + ' / ' +
        fmtCtx(n.n_ctx),
      fill: ctxFill(c.used, n.n_ctx)
    };
  }
