  // The overview: every server the host configured (a router: each of its
  // models), every session with slot data and an address typed here, each
  // a group with a heading (its state, busy and total slots, the sum of its
  // generation speeds, its queue, a chart of that sum) over its slots. The
  // page shows it when the host configures servers or its address has
  // view=all, and nothing else is chosen. This piece holds its sources and
  // draws them; the polling piece (poll.js) asks for all of them in one call
  // a poll and hands each source's answer to recordView. A group whose
  // server stops answering keeps its last slots, dimmed, with how long it
  // has been silent. A heading is a link to the one-source view of its
  // group (the controls follow it without leaving the page).

  // Its sources: those of the sessions call, and the typed address. Whether
  // the page can show it, and shows it now, is the current choice's
  // (choice.js).
  var overview = {
    list: [],
    typed: null
  };

  // A source of the overview: its source record (source.js), its name, the
  // name of the configured server it is (`server`, empty for a session or
  // the typed address), its last view and whether that view is still to be
  // drawn (`fresh`), and for each of its groups (by the group's src) the
  // series of its summed speed, the figures of its heading (`f`) at the
  // time of its answer (`at`) and its last rows with slots and their time
  // (`good`). The records of its slots are its source's (slotRows, through
  // the rows). `key` tells its element apart in the card.
  var entries = 0;

  function entry(name, url, sid, server) {
    return {
      key: ++entries,
      s: newSource(url, sid),
      name: name,
      server: server || '',
      view: null,
      fresh: false,
      groups: new Map(),
      el: node('div', 'ov-src')
    };
  }

  // The sources of the sessions call's answer: the configured servers, then
  // the sessions with slot data.
  function setOverview(sessions, servers) {
    overview.list = servers
      .map(function (s) {
        return entry(s.name, s.url, '', s.name);
      })
      .concat(
        sessions
          .filter(function (s) {
            return s.has_slots;
          })
          .map(function (s) {
            return entry(s.name, '', s.name);
          })
      );
  }

  function sources() {
    return overview.typed ? overview.list.concat([overview.typed]) : overview.list;
  }

  // A typed address becomes the overview's last group (empty: none).
  function typeInOverview(url) {
    if (overview.typed) overview.typed.s.gone = true;
    overview.typed = url ? entry(url, url, '') : null;
  }

  // A source's answer, its slots' records carried on (poll.js): its
  // groups' figures and series, to be drawn (drawFresh).
  function recordView(e, view) {
    var now = Date.now();
    view.groups.forEach(function (g) {
      var at = g.at || now;
      var old = e.groups.get(g.src) || { series: newSeries() };
      var rows = g.rows || [];
      var f = groupFigures(rows, at);
      if (hasSlots(g.d)) pushPoint(old.series, at, f.speed);
      // A server that stopped answering keeps its last slots.
      var good = hasSlots(g.d) ? { rows: rows, at: at } : silent(g.d) ? old.good : null;
      e.groups.set(g.src, { series: old.series, f: f, at: at, good: good || null });
    });
    e.view = view;
    e.fresh = true;
  }

  // Draws the sources whose answers are not drawn yet, when the overview is
  // shown.
  function drawFresh() {
    var fresh = sources().filter(function (e) {
      return e.fresh;
    });
    if (choice.overview && fresh.length > 0) drawOverview(fresh);
  }

  // Where a heading leads: the page with this group chosen.
  function groupHref(e, model) {
    if (!e.s.url) return pageHref({ id: e.s.sid });
    return pageHref({ url: model ? modelAddress(e.s.url, model) : e.s.url });
  }

  // Draws the sources `list` in place (every source with a view when the
  // card was showing something else), each in its own element, then the
  // header and footer.
  function drawOverview(list) {
    if (cardMode !== 'overview') {
      resetCard('overview');
      card.classList.remove('stale');
      list = sources().filter(function (e) {
        return !!e.view;
      });
    }
    place(
      card,
      sources().map(function (e) {
        return { key: e.key, make: sourceNode.bind(null, e) };
      })
    );
    list.forEach(drawSource);
    drawTotals();
  }

  function sourceNode(e) {
    return e.el;
  }

  function drawSource(e) {
    var view = e.view;
    e.fresh = false;
    var items = view.groups.map(function (g) {
      var model = view.framed ? g.name : null;
      var name = e.name + (g.name ? ' \u00b7 ' + g.name : '');
      return {
        key: 'group:' + g.src,
        make: groupNode,
        update: function (box) {
          updateGroup(box, name, groupHref(e, model), g, view, e.groups.get(g.src));
        }
      };
    });
    view.others.forEach(function (m) {
      var state = stateText(m.status);
      items.push({
        key: 'other:' + m.id,
        make: groupNode,
        update: function (box) {
          var p = box._p;
          setText(p.link, e.name + ' \u00b7 ' + oneLine(m.id));
          p.link.href = groupHref(e, m.id);
          setText(p.state, state);
          setClass(p.state, 'ov-state ov-off');
          setText(p.count, '0/0');
          setText(p.speed, '');
          place(p.body, []);
        }
      });
    });
    place(e.el, items);
  }

  // A group: its heading (a link to its one-source view, the state, the
  // counts, the queue, the chart and the summed speed beside it) and its
  // body (the slots, or the message).
  function groupNode() {
    var box = node('div', 'sl-group ov-group');
    var head = node('div', 'sl-row ov-head');
    var p = {
      link: node('a', 'ov-name'),
      state: node('span', 'ov-state'),
      count: node('span', 'ov-count'),
      queue: node('span', 'ov-queue'),
      chart: chartNode('chart', GROUP_CHART),
      speed: node('span', 'ov-speed'),
      body: node('div', 'ov-body')
    };
    [p.link, p.state, p.count, p.queue, p.chart, p.speed].forEach(function (c) {
      head.appendChild(c);
    });
    box.appendChild(head);
    box.appendChild(p.body);
    box._p = p;
    return box;
  }

  function updateGroup(box, name, href, g, view, h) {
    var p = box._p;
    var f = h.f;
    var state = groupState(g.d, f, Date.now());
    setText(p.link, oneLine(name));
    if (p.link.getAttribute('href') !== href) p.link.setAttribute('href', href);
    setText(p.state, state === 'stalled' ? f.stalled + ' stalled' : state);
    setClass(p.state, 'ov-state ov-' + state);
    setText(p.count, f.busy + '/' + f.total);
    setText(p.queue, view.queue > 0 ? 'queue ' + view.queue : '');
    setChart(p.chart, h.series, h.at);
    setText(p.speed, '\u03a3 ' + fmtSpeed(f.total > 0 ? f.speed : null));
    setClass(p.body, h.good && silent(g.d) ? 'ov-body ov-silent' : 'ov-body');
    if (state === 'sleeping') {
      place(p.body, []);
    } else if (h.good && silent(g.d)) {
      var quiet = Math.max(0, Math.round((Date.now() - h.good.at) / 1000));
      var text = 'no answer for ' + quiet + ' s';
      place(
        p.body,
        [{ key: 'silent', make: node.bind(null, 'div', 'sl-msg ov-silent-for'), update: function (m) {
          setText(m, text);
        } }].concat(
          slotItems(h.good.rows, h.good.at)
        )
      );
    } else if (!hasSlots(g.d)) {
      place(p.body, [messageItem(g.d ? g.d.error : undefined)]);
    } else {
      place(p.body, slotItems(g.rows, h.at));
    }
  }

  // A group whose server did not answer at all (down or hung).
  function silent(d) {
    return !!d && (d.reach === 'down' || d.reach === 'hung');
  }

  // The header and footer: busy and total slots of every group, and the
  // stalled slots, hung and down groups when there are any.
  function drawTotals() {
    var t = { busy: 0, total: 0, stalled: 0, live: 0, failing: 0, hung: 0, down: 0 };
    sources().forEach(function (e) {
      if (!e.view) return;
      e.view.groups.forEach(function (g) {
        var h = e.groups.get(g.src);
        var state = groupState(g.d, h.f, Date.now());
        t.busy += h.f.busy;
        t.total += h.f.total;
        t.stalled += h.f.stalled;
        if (state === 'hung' || state === 'down') t[state]++;
        if (state === 'failing' || state === 'hung' || state === 'down') t.failing++;
        else t.live++;
      });
    });
    setClass(dot, t.live > 0 ? 'dot live' : t.failing > 0 ? 'dot err' : 'dot');
    setText(
      title,
      'Slots (' + t.busy + '/' + t.total + ')' +
        (t.stalled > 0 ? ' \u00b7 ' + t.stalled + ' stalled' : '') +
        (t.hung > 0 ? ' \u00b7 ' + t.hung + ' hung' : '') +
        (t.down > 0 ? ' \u00b7 ' + t.down + ' down' : '')
    );
    setShown(braxelBadge, false);
    setShown(srcBadge, true);
    setText(srcBadge, 'all');
    setText(srcLbl, sources().length + ' sources');
    tsLbl.textContent = 'updated ' + new Date().toLocaleTimeString();
  }
