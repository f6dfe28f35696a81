// A busy slot's record and the overview's history (assets/page/history.js)
// under node: series stay bounded, a slot keeps its one record by its id
// whatever its row, a busy slot whose counts stop growing is stalled after
// STALL_MS of answers, and a group's heading sums what it should.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { pure } from './pieces.mjs';

const m = pure([
  'newSeries', 'pushPoint', 'slotRecord', 'slotRows', 'isStalled', 'groupFigures', 'groupState',
  'chartPoints', 'normSlot', 'STALL_MS', 'HISTORY_MS', 'HISTORY_MAX', 'CHART_W', 'CHART_H', 'CHART_POINTS',
]);

// A busy slot of a llama.cpp server (its speeds measured by the page), and
// its record after `prev` at `at`.
const busy = (dec, proc = 10, task = 7, id = 0) => ({
  id, is_processing: true, id_task: task, n_decoded: dec, n_prompt_tokens_processed: proc,
});
const record = (prev, s, at) => m.slotRecord(prev, s, m.normSlot(s), at);
// A record but for its series, which a later record shares and extends.
const unseries = (rec) => ({ ...rec, series: null });

// The points of a series (a ring), oldest first.
const points = (series) =>
  Array.from({ length: series.length }, (_, i) => {
    const k = (series.first + i) % m.HISTORY_MAX;
    return { t: series.t[k], v: series.v[k] };
  });

describe('a series', () => {
  // The series of a point every `step` ms for an hour, with a value each.
  const hour = (step) => {
    const series = m.newSeries();
    for (let t = 0; t <= 3600000; t += step) m.pushPoint(series, t, t);
    return points(series);
  };

  it('keeps HISTORY_MS of points, at most HISTORY_MAX, in time order', () => {
    assert.equal(m.HISTORY_MS, 300000);
    // Dense: bounded by the count, the newest kept.
    const dense = hour(100);
    assert.equal(dense.length, m.HISTORY_MAX);
    assert.deepEqual(dense.slice(-2), [{ t: 3599900, v: 3599900 }, { t: 3600000, v: 3600000 }]);
    // At the page's pace: bounded by the time.
    const polled = hour(1500);
    assert.equal(polled.length, 201);
    assert.equal(polled[0].t, 3600000 - m.HISTORY_MS);
    // A point from before the last one is not added.
    const once = m.pushPoint(m.pushPoint(m.newSeries(), 5, 1), 5, 2);
    assert.deepEqual(points(once), [{ t: 5, v: 1 }]);
  });

  it('is drawn across the chart, the largest value at the top', () => {
    const now = 1000000;
    const series = m.pushPoint(m.pushPoint(m.newSeries(), now - m.HISTORY_MS, 0), now, 8);
    const chart = (sr) => Array.from(m.chartPoints(sr, now));
    assert.deepEqual(chart(series), [0, m.CHART_H, m.CHART_W, 0]);
    assert.deepEqual(chart(m.newSeries()), []);
    // A young series spans the chart from a minute on.
    const young = m.pushPoint(m.pushPoint(m.newSeries(), now - 30000, 1), now, 1);
    assert.deepEqual(chart(young), [m.CHART_W / 2, 0, m.CHART_W, 0]);
    // A full series: every k-th point, the newest among them.
    const full = m.newSeries();
    for (let t = 1; t <= m.HISTORY_MAX; t++) m.pushPoint(full, now - m.HISTORY_MAX + t, t);
    const drawn = chart(full);
    assert.equal(drawn.length, 2 * m.CHART_POINTS);
    assert.deepEqual(drawn.slice(-2), [m.CHART_W, 0]);
  });
});

describe('a stalled slot', () => {
  it('is a busy slot whose counts have not grown for STALL_MS of answers', () => {
    assert.equal(m.STALL_MS, 10000);
    let rec = record(null, busy(5), 0);
    rec = record(rec, busy(5), 9999);
    assert.equal(m.isStalled(rec, 9999), false);
    rec = record(rec, busy(5), 10000);
    assert.equal(m.isStalled(rec, 10000), true);
    // Either count growing starts the wait again, in a new record.
    const kept = unseries(structuredClone(rec));
    for (const grown of [busy(6), busy(5, 11)]) {
      const again = record(rec, grown, 12000);
      assert.equal(m.isStalled(again, 21999), false);
      assert.equal(again.since, 12000);
    }
    assert.deepEqual(unseries(rec), kept);
    // A new task, or counts that went back, start a new record and series.
    m.pushPoint(rec.series, 1, 1);
    for (const s of [busy(5, 10, 8), busy(1)]) {
      const fresh = record(structuredClone(rec), s, 20000);
      assert.deepEqual([fresh.since, fresh.series.length, fresh.live.samples.length], [20000, 0, 1]);
    }
    // An idle slot has no record: its series ends with its task.
    assert.equal(record(rec, { ...busy(5), is_processing: false }, 20000), null);
  });
});

describe('a group heading', () => {
  it('counts busy and stalled slots and sums the speeds of those still moving', () => {
    const rows = [
      { n: { is_processing: true, tg: 10 }, rec: { since: 0, live: null } },
      { n: { is_processing: true }, rec: { since: 0, live: { tg: 20.5 } } },
      { n: { is_processing: true }, rec: { since: 0, live: { tg: null } } },
      { n: { is_processing: true, tg: 99 }, rec: { since: -20000, live: null } },
      { n: { is_processing: false, tg: 50 }, rec: null },
    ];
    const f = m.groupFigures(rows, 5000);
    assert.deepEqual(f, { busy: 4, total: 5, stalled: 1, speed: 30.5 });
    const now = 100000;
    const fresh = { ok: true, updated_epoch: 100, slots: [{}] };
    for (const [d, figures, state] of [
      [null, f, 'waiting'],
      [{ sleeping: true }, f, 'sleeping'],
      [{ error: 'down' }, f, 'failing'],
      [{ ...fresh, updated_epoch: 50 }, f, 'stale'],
      [fresh, f, 'stalled'],
      [fresh, { ...f, stalled: 0 }, 'live'],
    ]) {
      assert.equal(m.groupState(d, figures, now), state);
    }
  });
});

describe("a busy slot's record", () => {
  // Feeds the answers [at, slots] through slotRows, each with the records
  // the last one kept; returns the rows of each answer.
  const feed = (answers) => {
    let kept;
    return answers.map(([at, slots]) => {
      const got = m.slotRows(slots, kept, at);
      kept = got.kept;
      return got.rows;
    });
  };
  const seriesOf = (rec) => points(rec.series).map((p) => p.v);

  it('stays with its slot id whatever its row, and no other slot takes it over', () => {
    const [, , swapped, reused] = feed([
      [0, [busy(10, 10, 1, 0), busy(10, 10, 2, 1)]],
      [1000, [busy(110, 10, 1, 0), busy(310, 10, 2, 1)]],
      // The same slots, their rows swapped.
      [2000, [busy(610, 10, 2, 1), busy(210, 10, 1, 0)]],
      // Another slot in row 0, with slot 1's task and counts.
      [3000, [busy(610, 10, 2, 2)]],
    ]);
    assert.deepEqual(
      swapped.map((r) => [r.n.id, r.rec.live.tg, seriesOf(r.rec)]),
      [[1, 300, [300, 300]], [0, 100, [100, 100]]]
    );
    const [fresh] = reused;
    assert.deepEqual(
      [fresh.rec.since, fresh.rec.live.tg, fresh.rec.live.samples.length, seriesOf(fresh.rec)],
      [3000, null, 1, []]
    );
  });

  it('is one for each slot without an id, or sharing one, in their order', () => {
    // Sessions' slots send their speeds; the first stops, the second grows.
    const slot = (dec, id) => ({ ...(id === undefined ? {} : { id }), is_processing: true,
      n_decoded: dec, tg: 1 });
    for (const id of [undefined, 3]) {
      const [, later] = feed([[0, [slot(5, id), slot(50, id)]], [m.STALL_MS, [slot(5, id), slot(60, id)]]]);
      assert.deepEqual(later.map((r) => [m.isStalled(r.rec, m.STALL_MS), seriesOf(r.rec)]), [
        [true, [1, 1]], [false, [1, 1]],
      ], `id ${id}`);
    }
  });
});
