  // Watching a llama.cpp server without waking it (pure, like slot_math.js):
  // every /slots request wakes a sleeping server and restarts its idle
  // timer; /props and /metrics do neither. These are the rules of a watch
  // record, kept by a watched server's state and by each model of a router
  // (source.js); each returns a new record.
  //
  // A watch record: `mode`, 'slots' (its slots are polled), 'quiet' (idle:
  // its /props and /metrics are read instead) or 'asleep' (its /props is
  // read); `metrics`, the server has /metrics; `since`, when its slots were
  // first seen all idle; `full`, every slot was busy at the last answer (a
  // queue can form: /metrics is read with the next slots call); `queue`, the
  // requests waiting for a slot as last read; `note`, the page keeps the
  // server awake (it has no /metrics); `last`, the last answer with slots,
  // drawn again while it is quiet.

  // A llama.cpp server whose slots have all been idle this long is no longer
  // asked for its slots (each /slots request restarts its idle timer, so it
  // could never fall asleep) but watched through /props and /metrics.
  var QUIET_MS = 5000;
  // The first watch record: a watched server's takes its mode and `metrics`
  // from its props; a router's model has no /metrics until its props, read
  // through the router with its first slots (`known`), say it has: a model
  // without them is never left unasked to see whether it works, which would
  // let it fall asleep only to be woken by the next slots call.
  var FIRST_WATCH = {
    mode: 'slots', metrics: false, known: false, since: null, full: false, queue: 0,
    note: false, last: null
  };

  // The watch record of a router's model after its props `p` (null when they
  // could not be read: asked again with the next poll).
  function afterModelProps(w, p) {
    if (!p) return w;
    return Object.assign({}, w, { metrics: p.endpoint_metrics === true, known: true });
  }

  // The watch record after a slots answer `d` received at `at`.
  function afterSlots(w, d, at) {
    var slots = hasSlots(d) ? d.slots.filter(Boolean) : [];
    var idle = slots.length > 0 && slots.every(function (s) {
      return !s.is_processing;
    });
    var since = idle ? (w.since === null ? at : w.since) : null;
    var quiet = since !== null && at - since >= QUIET_MS;
    return Object.assign({}, w, {
      mode: quiet && w.metrics ? 'quiet' : 'slots',
      since: quiet && w.metrics ? null : since,
      full: slots.length > 0 && slots.every(function (s) {
        return !!s.is_processing;
      }),
      note: w.note || (quiet && !w.metrics)
    });
  }

  // The watch record of a router's quiet model after its counters `m` (its
  // /metrics, null when they could not be read): its slots are polled again
  // when a request runs, and for good when it has no /metrics.
  function afterCounters(w, m) {
    if (!m) return Object.assign({}, w, { mode: 'slots', metrics: false });
    var working = typeof m.requests_processing !== 'number' || m.requests_processing > 0;
    return Object.assign({}, w, { mode: working ? 'slots' : 'quiet' });
  }

  // The watch record after a props call answer `d` (with its counters when
  // they were asked for). Asleep: watched until /props shows it awake.
  // Quiet: slots are polled again when a request is processed, or when the
  // answer lacks what watching needs. A failed answer hands the address back
  // to its slots call, which shows why.
  function afterProps(w, d) {
    var p = d.ok ? d.props : null;
    var m = d.ok ? d.metrics : null;
    var queue = m && typeof m.requests_deferred === 'number' ? m.requests_deferred : 0;
    var after = Object.assign({}, w, { queue: queue, full: false });
    if (!p) return Object.assign(after, { mode: 'slots', queue: 0 });
    // A server started again may have /metrics now, or no more.
    after.metrics = p.endpoint_metrics === true;
    if (p.is_sleeping === true) return Object.assign(after, { mode: 'asleep', queue: 0 });
    if (w.mode === 'asleep') return Object.assign(after, { mode: 'slots' });
    if (w.mode !== 'quiet') return after;
    var working = !m || typeof m.requests_processing !== 'number' || m.requests_processing > 0;
    return Object.assign(after, { mode: working ? 'slots' : 'quiet' });
  }
