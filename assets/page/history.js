  // A busy slot's record and the overview's history (pure, like
  // slot_math.js): the one record the page keeps of each busy slot from
  // answer to answer (its live speeds, its stall, the series of its speed),
  // the rows of an answer with their records, the figures of a group's
  // heading and the points of a chart. A series is a ring that pushPoint
  // changes in place: its memory is taken once.

  // A busy slot whose counts have not grown for this long (by the times of
  // the answers) is stalled.
  var STALL_MS = 10000;
  // The charts show this much history, and a series keeps at most this many
  // points: the page's memory stays bounded however long it runs.
  var HISTORY_MS = 300000;
  var HISTORY_MAX = 300;
  // The size of a chart, in its own units (the drawing scales it).
  var CHART_W = 120;
  var CHART_H = 24;
  var CHART_POINTS = 60;
  var CHART_MIN_MS = 60000;

  // A series: a ring of HISTORY_MAX points (time `t`, value `v`), the
  // oldest at `first`, `length` of them in use. Its memory is taken once,
  // so a page that runs for hours holds no more than one that just began.
  function newSeries() {
    return {
      t: new Float64Array(HISTORY_MAX),
      v: new Float64Array(HISTORY_MAX),
      first: 0,
      length: 0
    };
  }

  // A series with no points, for a chart with none.
  var NO_POINTS = { t: null, v: null, first: 0, length: 0 };

  function pointAt(series, i) {
    var k = (series.first + i) % HISTORY_MAX;
    return { t: series.t[k], v: series.v[k] };
  }

  // Adds the point (t, v) to `series` (changed in place), the oldest giving
  // way when it is full, then drops the points older than HISTORY_MS before
  // `t`. A point no later than the last one is not added: time only moves
  // forward in a series.
  function pushPoint(series, t, v) {
    if (series.length > 0 && t <= pointAt(series, series.length - 1).t) return series;
    if (series.length === HISTORY_MAX) {
      series.first = (series.first + 1) % HISTORY_MAX;
      series.length--;
    }
    var k = (series.first + series.length) % HISTORY_MAX;
    series.t[k] = t;
    series.v[k] = v;
    series.length++;
    while (series.length > 0 && series.t[series.first] < t - HISTORY_MS) {
      series.first = (series.first + 1) % HISTORY_MAX;
      series.length--;
    }
    return series;
  }

  // The record of a busy slot at an answer received at `at`, from its
  // record at the last answer (`prev`, null when it had none): `s` the slot
  // as answered, `n` the same normalised. It holds `task` (id_task for a
  // measured slot, undefined for one that sends its speeds), the counts
  // `dec` and `proc`, `since` (when they last grew), `live` (the live speeds
  // of a measured slot, measure; null for the others) and its speed
  // `series`. A new task, counts that went back, or no record start a new
  // one with a new series; an idle slot has none (its series ends with its
  // task). `prev` is left as it was; the series it shares with the new
  // record gets this answer's speed.
  function slotRecord(prev, s, n, at) {
    if (!n.is_processing) return null;
    var isMeasured = measured(s);
    var task = isMeasured ? s.id_task : undefined;
    var dec = n.n_decoded;
    var proc = n.n_prompt_tokens_processed;
    var old = prev && prev.task === task && !(dec < prev.dec || proc < prev.proc) ? prev : null;
    var rec = {
      task: task,
      dec: dec,
      proc: proc,
      since: old && !(dec > old.dec || proc > old.proc) ? old.since : at,
      live: isMeasured ? measure(old && old.live, n, at) : null,
      series: old ? old.series : newSeries()
    };
    var v = slotSpeed(n, rec);
    if (v !== null) pushPoint(rec.series, at, v);
    return rec;
  }

  function isStalled(rec, at) {
    return !!rec && at - rec.since >= STALL_MS;
  }

  // The generation speed a busy slot shows (`n` normalised, `rec` its
  // record): measured, or sent by the source; null when not known.
  function slotSpeed(n, rec) {
    var tg = rec && rec.live ? rec.live.tg : n.tg;
    return typeof tg === 'number' && isFinite(tg) ? tg : null;
  }

  // The key of a slot's record among its answer's slots: its id with the
  // id's type (0 and '0' are two slots), and for a slot whose id earlier
  // slots of the answer have as well, how many do (the second of two slots
  // without an id is 'undefined:undefined#1'). A slot keeps its record
  // wherever its row moves, and no slot takes over another's.
  function slotKey(id, seen) {
    var key = typeof id + ':' + String(id);
    var before = seen.get(key) || 0;
    seen.set(key, before + 1);
    return before > 0 ? key + '#' + before : key;
  }

  // The slots of one answer received at `at` as they are drawn: every
  // element that is not falsy, normalised (`n`), with its record (`rec`,
  // null for an idle slot) carried on from `prev`, the records by key of
  // the same group at its last drawing (undefined: none). Returns the rows,
  // and the records to keep for the next answer (`kept`, by key).
  function slotRows(slots, prev, at) {
    var rows = [];
    var kept = new Map();
    var seen = new Map();
    slots.forEach(function (s) {
      if (!s) return;
      var n = normSlot(s);
      var key = slotKey(n.id, seen);
      var rec = slotRecord((prev && prev.get(key)) || null, s, n, at);
      if (rec) kept.set(key, rec);
      rows.push({ n: n, rec: rec });
    });
    return { rows: rows, kept: kept };
  }

  // The figures of a group's heading from its rows (slotRows) at `at`:
  // busy and total slots, the stalled ones, and the sum of the known
  // generation speeds of the busy slots that are not stalled.
  function groupFigures(rows, at) {
    var f = { busy: 0, total: rows.length, stalled: 0, speed: 0 };
    rows.forEach(function (r) {
      if (!r.n.is_processing) return;
      f.busy++;
      if (isStalled(r.rec, at)) f.stalled++;
      else f.speed += slotSpeed(r.n, r.rec) || 0;
    });
    return f;
  }

  // The state word of a group: what its source answered (`d`, null when
  // nothing yet; `reach` when the overview's call got no answer of it) and
  // its figures.
  function groupState(d, f, nowMs) {
    if (!d) return 'waiting';
    // The overview's call got no answer: no connection, or none in time.
    if (d.reach === 'down' || d.reach === 'hung') return d.reach;
    if (d.sleeping) return 'sleeping';
    if (!hasSlots(d)) return 'failing';
    if (isStale(d, nowMs)) return 'stale';
    return f.stalled > 0 ? 'stalled' : 'live';
  }

  function fmtSpeed(v) {
    return (v === null ? DASH : v.toFixed(1)) + ' t/s';
  }

  // The points of a chart of `series` up to `now`, in the chart's units, as
  // one flat Float64Array x0, y0, x1, y1, ...: time across CHART_W (the
  // series' own span, from CHART_MIN_MS to HISTORY_MS), the value up CHART_H
  // from 0 to the largest value drawn (at least 1). A long series is drawn from every
  // k-th point, at most CHART_POINTS and always the newest: the chart is no
  // wider than that, and its cost stays the same however long the page runs.
  function chartPoints(series, now) {
    var step = Math.ceil(series.length / CHART_POINTS);
    var first = (series.length - 1) % step;
    var top = 1;
    for (var i = first; i < series.length; i += step) top = Math.max(top, pointAt(series, i).v);
    // A young series fills the chart from CHART_MIN_MS on.
    var oldest = series.length > 0 ? pointAt(series, 0).t : now;
    var span = Math.min(HISTORY_MS, Math.max(CHART_MIN_MS, now - oldest));
    // A typed list: its memory is outside the script's heap, whatever the
    // length of the history.
    var out = new Float64Array(2 * Math.ceil((series.length - first) / step));
    for (var k = first, j = 0; k < series.length; k += step, j += 2) {
      var p = pointAt(series, k);
      out[j] = CHART_W - ((now - p.t) / span) * CHART_W;
      out[j + 1] = CHART_H - (p.v / top) * CHART_H;
    }
    return out;
  }
