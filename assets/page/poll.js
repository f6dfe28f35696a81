  // Polling: the program's calls, and a poll of the current choice or of
  // every source of the overview. A poll of a source runs the calls that its
  // state asks for (source.js), each answer giving the next state, until a
  // state gives a view; the card (card.js) or the overview (overview.js)
  // draws it.

  var PICK_MSG = 'Pick a session above or enter a llama.cpp server URL.';
  var PICK_CONFIGURED_MSG = 'Pick a session or a server above.';

  // A poll of the current choice (choice.js) is outstanding.
  var inFlight = false;

  // The source of the current choice; a new one when the choice changed.
  var one = newSource(choice.url, choice.sid);

  function current() {
    if (one.url !== choice.url || one.sid !== choice.sid) {
      one.gone = true;
      one = newSource(choice.url, choice.sid);
    }
    return one;
  }

  function apiUrl(extra) {
    return location.pathname + '?' + pageQuery(FORWARDED, extra);
  }

  // One call of the program with the parameters `asked`: the parsed answer
  // `d` and when it came (`at`). A body that is no JSON, or a falsy value,
  // gives an error of its own ('HTTP ' and the status); no response at all
  // gives `d` null.
  function call(asked) {
    return fetch(apiUrl(asked))
      .then(function (r) {
        return r.text().then(function (body) {
          var d;
          try {
            d = JSON.parse(body);
          } catch (e) {
            d = undefined;
          }
          return { d: d ? d : { error: 'HTTP ' + r.status }, at: Date.now() };
        });
      })
      .catch(function () {
        return { d: null, at: Date.now() };
      });
  }

  // One poll of the source `s`: ask, call, next state, until the state gives
  // a view (MAX_CALLS calls at most). Resolves to the view, or to null when
  // the source is gone and there is nothing to draw.
  async function pollSource(s) {
    for (var i = 0; i < MAX_CALLS; i++) {
      var res = await call(ask(s.state));
      if (s.gone) return null;
      var step = nextState(s.state, res.d, res.at);
      s.state = step.state;
      if (step.view) return step.view;
    }
    return null;
  }

  // The rows of a view's slots of the source `s` (`rows` of each group with
  // slots), each busy slot's record carried on from its last drawing
  // (slotRows): its live speeds measured, its stall and its series. The
  // records of groups not in this view, or without slots in it, are
  // forgotten.
  function measureView(s, view) {
    var kept = new Map();
    view.groups.forEach(function (g) {
      if (!hasSlots(g.d)) return;
      var counted = slotRows(g.d.slots, s.records.get(g.src), g.at);
      g.rows = counted.rows;
      if (counted.kept.size > 0) kept.set(g.src, counted.kept);
    });
    s.records = kept;
  }

  function pickView() {
    return messageView(choice.configuredOnly ? PICK_CONFIGURED_MSG : PICK_MSG);
  }

  // One poll of the current choice at a time (all its calls count as one): a
  // poll asked for while one is outstanding is dropped, and the next one
  // picks up whatever choice is current then.
  function pollOne() {
    if (inFlight) return;
    var s = current();
    var sel = { url: choice.url, sid: choice.sid };
    var drawn = function (view) {
      measureView(s, view);
      draw(view, sel);
    };
    if (!sel.url && !sel.sid) {
      drawn(pickView());
      return;
    }
    inFlight = true;
    var done = function () {
      inFlight = false;
    };
    pollSource(s)
      .then(function (view) {
        if (view) drawn(view);
      })
      .catch(function () {
        drawn(messageView(NETWORK_MSG));
      })
      .then(done, done);
  }

  // The overview asks the program once a poll, whatever the number of its
  // sources: one overview call, built from what each source's state asks
  // (overviewQuery), whose answer holds each source's answer to that; each
  // goes to its source's next state, and every source answered is drawn
  // together, in one frame. The program fetches every server at once, each
  // within a second, so a server that takes the connection and says nothing
  // holds no other back. A source not drawn yet whose state asks again at
  // once (its first look at a server, a router found) is asked again in the
  // same poll, as a poll of one source would ask it (MAX_CALLS calls at
  // most); from its first drawing on, it is one call a poll.
  // An overview call is outstanding; and a poll came while it was, to be
  // made as soon as it ends (a call slower than the timer then sets the
  // pace instead of skipping a poll).
  var overviewInFlight = false;
  var overviewDue = false;

  // The overview call's parameters: each configured server's call by its
  // name (s.NAME, and a router's lists m.NAME, q.NAME and p.NAME), the
  // typed address's by `url` and `mode`; the program lists the sessions
  // itself.
  function overviewQuery(all) {
    var q = { action: 'overview' };
    all.forEach(function (e) {
      if (!e.s.url) return;
      var m = overviewMode(ask(e.s.state));
      var names = e.server
        ? ['s.', 'm.', 'q.', 'p.'].map(function (k) {
            return k + e.server;
          })
        : ['mode', 'models', 'quiet', 'props'];
      if (!e.server) q.url = e.s.url;
      q[names[0]] = m.mode;
      q[names[1]] = m.models;
      q[names[2]] = m.quiet;
      q[names[3]] = m.props;
    });
    return q;
  }

  // The part of the overview's answer `d` that is the source `e`'s: its
  // call's answer, with how far the program got (`reach`, 'down' or
  // 'hung') when it got no answer; null when the answer has no such source.
  function answerOf(d, e) {
    var found = d.sources.filter(function (a) {
      if (!a || typeof a !== 'object') return false;
      if (e.server) return a.kind === 'server' && a.name === e.server;
      if (e.s.url) return a.kind === 'address' && a.url === e.s.url;
      return a.kind === 'session' && a.name === e.s.sid;
    })[0];
    if (!found) return null;
    var answer = found.answer && typeof found.answer === 'object' ? found.answer : {};
    return found.reach ? Object.assign({}, answer, { reach: found.reach }) : answer;
  }

  // Gives each source its part of an overview answer `res`; true when a
  // source not drawn yet asks again at once.
  function tookOverview(all, res) {
    var d = res.d;
    var failed = !d || !Array.isArray(d.sources);
    var again = false;
    all.forEach(function (e) {
      if (e.s.gone) return;
      if (failed) {
        took(e, messageView(d ? d.error || 'HTTP error' : NETWORK_MSG));
        return;
      }
      var answer = answerOf(d, e);
      if (!answer) return;
      var step = nextState(e.s.state, answer, res.at);
      e.s.state = step.state;
      if (step.view) took(e, step.view);
      else if (!e.view) again = true;
    });
    drawFresh();
    return again;
  }

  async function askOverview(all) {
    for (var round = 0; round < MAX_CALLS; round++) {
      if (!tookOverview(all, await call(overviewQuery(all)))) return;
    }
  }

  function pollOverview() {
    var all = sources();
    if (all.length === 0) {
      draw(pickView(), { url: '', sid: '' });
      return;
    }
    if (overviewInFlight) {
      overviewDue = true;
      return;
    }
    overviewInFlight = true;
    var done = function () {
      overviewInFlight = false;
      if (!overviewDue) return;
      overviewDue = false;
      if (choice.overview) pollOverview();
    };
    askOverview(all).then(done, done);
  }

  // A source's answer: its slots' records carried on and its group's
  // history recorded, to be drawn with the others of its poll.
  function took(e, view) {
    measureView(e.s, view);
    recordView(e, view);
  }

  function poll() {
    if (choice.overview) pollOverview();
    else pollOne();
  }
