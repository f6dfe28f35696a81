  // A source's state, and the two steps of polling it (pure, like
  // slot_math.js): ask(state) gives the call that the state asks for, as the
  // call's parameters; nextState(state, answer, at) gives the state after that
  // call's answer (null when no answer came) received at `at`, and the view
  // to draw from it, or no view when the same poll is to ask again at once.
  // Neither changes its arguments. A state is one of these kinds:
  //
  //   new      a typed or configured address not looked at yet: one props
  //            call, which wakes no server
  //   plain    a session, or an address that is no llama.cpp server (or is a
  //            router's own, not known as one yet): its slots call each poll;
  //            after a 400 that may come from a router, its model list in the
  //            same poll (`listing`: the slots answer, drawn when the list
  //            shows no router); `notRouterAt`: when it was last found to be
  //            no router (0: never)
  //   router   a llama.cpp router: one router call a poll for its list
  //            (`models`, as last read), the slots of its loaded models and the
  //            counters of its quiet ones; each loaded model's watch record in
  //            `watches`, by id
  //   watched  a llama.cpp server watched without waking it: a watch record
  //            (watch.js) whose `mode` is 'slots' (its slots are polled),
  //            'quiet' (idle: /props and /metrics are read) or 'asleep' (/props
  //            is read), with its address `url`

  // How long an address found not to be a router is not asked again.
  var NOT_ROUTER_MS = 30000;
  // The most calls one poll makes: an address new to the page that is a
  // router's takes four (props, slots, models, router), and a router found
  // to be none at its router call one more (its slots).
  var MAX_CALLS = 5;

  // The state of an address (`url`) or a session (`sid`) new to the page.
  function firstState(url, sid) {
    return url ? { kind: 'new', url: url } : plainState('', sid, 0);
  }

  function plainState(url, sid, notRouterAt) {
    return { kind: 'plain', url: url, sid: sid, notRouterAt: notRouterAt, listing: null };
  }

  // A source the page polls: its address or session, its state, the records
  // of the busy slots of its last drawing (`records`: for each group, by its
  // src, the records slotRows keeps) and `gone`, set when it is no longer
  // polled: answers that arrive for it afterwards change nothing.
  function newSource(url, sid) {
    return { url: url, sid: sid, state: firstState(url, sid), records: new Map(), gone: false };
  }

  // The call that the state `st` asks for: the program's parameters, in the
  // order they are written (those left empty are not).
  function ask(st) {
    if (st.kind === 'new') return { action: 'props', url: st.url };
    if (st.kind === 'plain') {
      if (st.listing) return { action: 'models', url: st.url };
      return st.url ? { action: 'slots', url: st.url } : { action: 'slots', id: st.sid };
    }
    if (st.kind === 'router') return routerAsk(st);
    if (st.mode === 'slots') {
      // While every slot is busy, the queue: /metrics read in the same run.
      return st.metrics && st.full
        ? { action: 'slots', url: st.url, metrics: 1 }
        : { action: 'slots', url: st.url };
    }
    return st.mode === 'quiet'
      ? { action: 'props', url: st.url, metrics: 1 }
      : { action: 'props', url: st.url };
  }

  // The most models the program reads of each of a router call's lists.
  var MAX_NAMED = 64;

  // The router call: the models loaded at the last list, each named in
  // `models` (its slots) or, when quiet, in `quiet` (its counters), and in
  // `props` too while its props are not known. A model loaded since is
  // listed now and asked from the next poll on.
  function routerAsk(st) {
    var asked = { action: 'router', url: st.url, models: '', quiet: '', props: '' };
    var counts = { models: 0, quiet: 0, props: 0 };
    var name = function (list, id) {
      if (counts[list]++ < MAX_NAMED) asked[list] += encodeParam(id) + ',';
    };
    st.models.forEach(function (m) {
      if (m.status !== 'loaded') return;
      var w = modelWatch(st, m.id);
      name(w.mode === 'quiet' ? 'quiet' : 'models', m.id);
      if (!w.known) name('props', m.id);
    });
    return asked;
  }

  // How many ids a list of routerAsk names.
  function named(list) {
    return list ? list.split(',').length - 1 : 0;
  }

  function modelWatch(st, id) {
    return st.watches.get(id) || FIRST_WATCH;
  }

  // The state after the answer `d` to ask(st), received at `at`, and the
  // view to draw: { state, view }, view null when the same poll asks again.
  function nextState(st, d, at) {
    if (st.kind === 'new') return afterLook(st, d, at);
    // No answer at all: the same state (a list not read is asked again with
    // the next 400), and the failure drawn.
    if (!d) {
      var same = st.listing ? plainState(st.url, st.sid, st.notRouterAt) : st;
      return { state: same, view: messageView(NETWORK_MSG) };
    }
    if (st.kind === 'plain') return st.listing ? afterListing(st, d, at) : afterPlain(st, d, at);
    if (st.kind === 'router') return afterRouter(st, d, at);
    return afterWatched(st, d, at);
  }

  // After the one look at an address's props: a llama.cpp server (it sends
  // build_info as text) is watched, drawn at once when asleep; anything else,
  // a router's own address among them, is plain.
  function afterLook(st, d, at) {
    // In the overview: a server that could not be reached is looked at
    // again with the next poll, as it may come back asleep.
    if (d && d.reach) return { state: st, view: sourceView(d, at, 'url:' + st.url, null) };
    var p = d && d.ok ? d.props : null;
    if (!p || typeof p.build_info !== 'string' || p.role === 'router') {
      return { state: plainState(st.url, '', 0), view: null };
    }
    var w = Object.assign({ kind: 'watched', url: st.url }, FIRST_WATCH, {
      mode: p.is_sleeping === true ? 'asleep' : 'slots',
      metrics: p.endpoint_metrics === true
    });
    return { state: w, view: w.mode === 'asleep' ? propsView(w, d, at) : null };
  }

  // A slots answer is drawn, unless it is a 400 that may come from a router
  // (from an address that names no model and was not found to be no router
  // within NOT_ROUTER_MS): then its model list is read in the same poll.
  function afterPlain(st, d, at) {
    var hint =
      !!st.url &&
      routerError(d) &&
      !addressQuery(st.url).has('model') &&
      !(st.notRouterAt > 0 && at - st.notRouterAt < NOT_ROUTER_MS);
    if (hint) return { state: Object.assign({}, st, { listing: { d: d, at: at } }), view: null };
    return { state: st, view: plainView(st, d, at) };
  }

  // After the model list of an address whose slots call answered a 400: a
  // router when its models have states (polled as one in the same poll);
  // otherwise the slots answer is drawn, and the list not asked again for
  // NOT_ROUTER_MS.
  function afterListing(st, d, at) {
    var list = Array.isArray(d.models) ? d.models : null;
    if (routerList(list)) {
      var router = { kind: 'router', url: st.url, models: list, watches: new Map() };
      return { state: router, view: null };
    }
    return {
      state: plainState(st.url, st.sid, at),
      view: plainView(st, st.listing.d, st.listing.at)
    };
  }

  function routerList(list) {
    return (
      !!list &&
      list.some(function (m) {
        return m && typeof m.status === 'string';
      })
    );
  }

  // After a router call: each model's group (its slots, or while quiet its
  // last slots with the time of this answer) and the models not loaded.
  // A list that cannot be read is shown as the failure, and the next poll
  // asks again; a list without states: no router any more, its slots now.
  function afterRouter(st, d, at) {
    var list = Array.isArray(d.models) ? d.models : null;
    if (!list) {
      var failure = { error: d.error || 'HTTP error', reach: d.reach };
      return { state: st, view: sourceView(failure, undefined, '', null) };
    }
    if (!routerList(list)) return { state: plainState(st.url, '', at), view: null };
    // The groups come in the order asked: the slots, the counters, the props.
    var asked = routerAsk(st);
    var answered = Array.isArray(d.groups) ? d.groups : [];
    var drawn = named(asked.models) + named(asked.quiet);
    var watches = new Map(st.watches);
    answered.slice(drawn).forEach(function (g) {
      watches.set(g.id, afterModelProps(watches.get(g.id) || FIRST_WATCH, g.props || null));
    });
    var note = false;
    var groups = answered.slice(0, drawn).map(function (g, i) {
      var w = watches.get(g.id) || FIRST_WATCH;
      var answer =
        g.error !== undefined
          ? { error: g.error }
          : { ok: true, url: g.url, updated_epoch: d.updated_epoch, slots: g.slots };
      if (i >= named(asked.models)) {
        w = afterCounters(w, g.metrics || null);
        if (w.last) answer = Object.assign({}, w.last, { updated_epoch: d.updated_epoch });
      } else {
        w = Object.assign(afterSlots(w, answer, at), { last: hasSlots(answer) ? answer : null });
      }
      watches.set(g.id, w);
      note = note || w.note;
      return { name: g.id, d: answer, at: at, src: st.url + '\n' + g.id };
    });
    // The groups in the list's order, whatever the order asked.
    var rank = function (g) {
      return list.findIndex(function (m) {
        return m.id === g.name;
      });
    };
    groups.sort(function (x, y) {
      return rank(x) - rank(y);
    });
    // A model not loaded (asleep, unloaded) starts afresh once it is again.
    list.forEach(function (m) {
      if (m.status !== 'loaded') watches.delete(m.id);
    });
    var others = list.filter(function (m) {
      return !groups.some(function (g) {
        return g.name === m.id;
      });
    });
    var view = { groups: groups, others: others, framed: true, footer: st.url };
    if (note) view.note = NOTE_MSG;
    return { state: { kind: 'router', url: st.url, models: list, watches: watches }, view: view };
  }

  // A watched server polling its slots: the queue from the counters that
  // came with them. Quiet or asleep: its props (and counters); when they say
  // to poll its slots again, the same poll asks for them.
  function afterWatched(st, d, at) {
    if (st.mode === 'slots') {
      var m = ask(st).metrics ? d.metrics : null;
      var queue = m && typeof m.requests_deferred === 'number' ? m.requests_deferred : 0;
      var w = afterSlots(Object.assign({}, st, { queue: queue }), d, at);
      w.last = hasSlots(d) ? d : null;
      return { state: w, view: watchedView(w, d, at) };
    }
    var after = afterProps(st, d);
    return { state: after, view: after.mode === 'slots' ? null : propsView(after, d, at) };
  }

  // The overview call's word for the call `asked` (ask), with a router's
  // lists: what the one call of a poll fetches of the source. A model list
  // is read as the router call reads it.
  function overviewMode(asked) {
    if (asked.action === 'router' || asked.action === 'models') {
      return {
        mode: 'router', models: asked.models || '', quiet: asked.quiet || '',
        props: asked.props || ''
      };
    }
    if (asked.action === 'slots') return { mode: asked.metrics ? 'full' : 'slots' };
    return { mode: asked.metrics ? 'quiet' : 'props' };
  }
