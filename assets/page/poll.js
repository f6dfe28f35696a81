  // Polling: the program's calls, and a poll of the current choice or of
  // every source of the overview. A poll of a source runs the calls that its
  // state asks for (source.js), each answer giving the next state, until a
  // state gives a view; the card (card.js) or the overview (overview.js)
  // draws it.

  var PICK_MSG = 'Pick a session above or enter a llama.cpp server URL.';
  var PICK_CONFIGURED_MSG = 'Pick a session or a server above.';

  // The current choice, which the controls set: a typed address, or else a
  // session; and whether the host lets only its configured servers be
  // fetched (no address can be typed).
  var curSid = sp.get('id') || '';
  var curUrl = sp.get('url') || '';
  var configuredOnly = false;
  // A poll of the current choice is outstanding.
  var inFlight = false;

  // The source of the current choice; a new one when the choice changed.
  var one = newSource(curUrl, curSid);

  function current() {
    if (one.url !== curUrl || one.sid !== curSid) {
      one.gone = true;
      one = newSource(curUrl, curSid);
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

  // Measures the live speeds of a view's slots of the source `s` against
  // the tracks of its last drawing (groups not in this view are forgotten).
  function measureView(s, view) {
    var kept = new Map();
    view.groups.forEach(function (g) {
      if (!hasSlots(g.d)) return;
      var counted = slotRows(g.d.slots, s.tracks.get(g.src), g.at);
      g.rows = counted.rows;
      if (counted.kept.size > 0) kept.set(g.src, counted.kept);
    });
    s.tracks = kept;
  }

  function pickView() {
    return messageView(configuredOnly ? PICK_CONFIGURED_MSG : PICK_MSG);
  }

  // One poll of the current choice at a time (all its calls count as one): a
  // poll asked for while one is outstanding is dropped, and the next one
  // picks up whatever choice is current then.
  function pollOne() {
    if (inFlight) return;
    var s = current();
    var sel = { url: curUrl, sid: curSid };
    var drawn = function (view) {
      measureView(s, view);
      draw(view, sel);
    };
    if (!curUrl && !curSid) {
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

  // The overview's sources are polled all at once, each on its own, and the
  // answers of one poll are drawn together, in one frame, so that the page
  // lays itself out once a poll rather than once an answer: an answer waits
  // until every source asked has answered, or until DRAW_WAIT_MS after the
  // poll began, whichever comes first. After that, and for a source still
  // in flight from an earlier poll (it is not asked again), each answer is
  // drawn as it comes: a slow or dead source holds no other group back
  // longer than DRAW_WAIT_MS.
  var DRAW_WAIT_MS = 250;
  // The poll whose answers are held, while they are.
  var held = null;

  function pollOverview() {
    var all = sources();
    if (all.length === 0) {
      draw(pickView(), { url: '', sid: '' });
      return;
    }
    var round = { left: 0, timer: null };
    all.forEach(function (e) {
      if (e.inFlight) return;
      e.inFlight = true;
      round.left++;
      var done = function () {
        e.inFlight = false;
        if (--round.left === 0) release(round);
      };
      pollSource(e.s)
        .then(function (view) {
          if (view) took(e, view);
        })
        .catch(function () {
          took(e, messageView(NETWORK_MSG));
        })
        .then(done, done);
    });
    if (round.left === 0) return;
    held = round;
    round.timer = setTimeout(release.bind(null, round), DRAW_WAIT_MS);
  }

  // Draws the answers a poll held, once.
  function release(round) {
    clearTimeout(round.timer);
    if (held !== round) return;
    held = null;
    drawFresh();
  }

  // A source's answer: its speeds measured and its history recorded, then
  // drawn unless its poll's answers are held.
  function took(e, view) {
    if (e.s.gone) return;
    measureView(e.s, view);
    recordView(e, view);
    if (!held) drawFresh();
  }

  function poll() {
    if (overview.on) pollOverview();
    else pollOne();
  }
