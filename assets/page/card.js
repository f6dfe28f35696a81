  // The one-source card: the card, the header and the footer, drawn from a
  // view (source.js) whose slots were measured (poll.js). One path for one
  // source and for a router's groups; the overview (overview.js) draws its
  // groups' slots with the same blocks.

  var dot = el('dot');
  var title = el('title');
  var braxelBadge = el('braxelBadge');
  var srcBadge = el('srcBadge');
  var card = el('card');
  var srcLbl = el('srcLbl');
  var tsLbl = el('tsLbl');

  // What the card shows, set only by resetCard: '' (nothing drawn yet),
  // 'message', 'one' (a source's slots) or 'overview'.
  var cardMode = '';

  // Empties the card for a drawing of another kind (`mode`).
  function resetCard(mode) {
    card.textContent = '';
    card._keyed = null;
    cardMode = mode;
  }

  // An answer's error as a message, or that there is nothing to draw.
  function messageRow(err) {
    return err ? node('div', 'sl-err', errText(err)) : node('div', 'sl-msg', 'No slots data');
  }

  function messageItem(err) {
    var text = err ? errText(err) : '';
    return { key: 'msg:' + text, make: messageRow.bind(null, err) };
  }

  // A slot's block for the row `r` of slotRows (history.js): an idle row,
  // or a busy slot's head, details and context bar. `at`, in the overview:
  // the time of its answer, for the stalled state and the speed chart of
  // the slot's record (null in the card: neither is drawn).
  function slotItem(r, i, at) {
    var f = r.n.is_processing ? busyFigures(r.n, r.rec && r.rec.live) : null;
    var charted = at !== null;
    var kind = !f ? 'idle' : (f.fill === null ? 'busy' : 'bar') + (charted ? '+' : '');
    return {
      key: i + ':' + kind,
      make: function () {
        return f ? busyBlock(f, charted) : node('div', 'sl-slot');
      },
      update: function (block) {
        if (f) updateBusy(block, r, f, at);
        else updateIdle(block, r.n);
      }
    };
  }

  function updateIdle(block, n) {
    var text = '#' + oneLine(n.id) + '  idle';
    var ctx = fmtCtx(n.n_ctx) + ' ctx';
    if (!block.firstChild) {
      var row = node('div', 'sl-row sl-idle');
      row.appendChild(node('span', '', text));
      row.appendChild(node('span', '', ctx));
      block.appendChild(row);
    }
    setText(block.firstChild.firstChild, text);
    setText(block.firstChild.lastChild, ctx);
  }

  function busyBlock(f, charted) {
    var block = node('div', 'sl-slot');
    var head = node('div', 'sl-row sl-act-head');
    var p = {
      id: node('span', ''),
      state: node('span', ''),
      tg: node('span', ''),
      pp: node('span', ''),
      prompt: node('div', 'sl-row sl-detail'),
      decoded: node('div', 'sl-row sl-detail')
    };
    [p.id, p.state, p.tg, p.pp].forEach(function (e) {
      head.appendChild(e);
    });
    if (charted) {
      p.chart = chartNode('chart chart-slot', SLOT_CHART);
      head.appendChild(p.chart);
    }
    block.appendChild(head);
    block.appendChild(p.prompt);
    block.appendChild(p.decoded);
    if (f.fill !== null) {
      p.bar = node('div', barClass(f.fill));
      p.fill = node('i');
      p.bar.appendChild(p.fill);
      block.appendChild(p.bar);
    }
    block._p = p;
    return block;
  }

  function updateBusy(block, r, f, at) {
    var p = block._p;
    var n = r.n;
    var stalled = at !== null && isStalled(r.rec, at);
    setText(p.id, '#' + oneLine(n.id));
    setClass(p.state, stalled ? 'sl-stalled' : f.reading ? 'sl-prompt' : 'sl-gen');
    setText(p.state, stalled ? '\u25cf stalled' : f.reading ? '\u25cf prompt' : '\u25cf gen');
    setText(p.tg, f.tg);
    setText(p.pp, f.pp);
    setText(p.prompt, f.prompt);
    setText(p.decoded, f.decoded);
    if (p.bar) {
      setClass(p.bar, barClass(f.fill));
      var width = f.fill + '%';
      if (p.fill._width !== width) p.fill.style.width = p.fill._width = width;
    }
    if (p.chart) setChart(p.chart, r.rec ? r.rec.series : NO_POINTS, at);
  }

  // The blocks of the rows of slotRows (history.js); `at`, in the
  // overview, the time of their answer (null in the card).
  function slotItems(rows, at) {
    return rows.map(function (r, i) {
      return slotItem(r, i, at);
    });
  }

  // The head of a router model's group: its name, and its state when it is
  // not loaded.
  function modelRow(id, state) {
    var row = node('div', state ? 'sl-row sl-model sl-off' : 'sl-row sl-model');
    row.appendChild(node('span', '', oneLine(id)));
    if (state) row.appendChild(node('span', '', state));
    return row;
  }

  function stateText(status) {
    return status === 'unloaded' || !status ? 'not loaded' : String(status);
  }

  // The page when there is nothing to draw: the error, or no data. The
  // source badge and the footer keep what they showed.
  function showError(err) {
    resetCard('message');
    setClass(dot, err ? 'dot err' : 'dot');
    setText(title, 'Slots Monitor');
    setShown(braxelBadge, false);
    card.classList.remove('stale');
    card.appendChild(messageRow(err));
  }

  // A llama.cpp server that sleeps: the word where its slots would be, the
  // dot neither red nor live.
  function showSleeping(view, sel) {
    resetCard('message');
    setClass(dot, 'dot');
    setText(title, 'Slots \u00b7 sleeping');
    setShown(braxelBadge, false);
    card.classList.remove('stale');
    card.appendChild(node('div', 'sl-msg sl-sleep', 'sleeping'));
    showBadge(sel);
    showFooter(view.footer, sel);
  }

  // `sel` is the current choice: `url`, the typed address, or `sid`, the
  // session.
  function showBadge(sel) {
    setShown(srcBadge, true);
    setText(srcBadge, sel.url ? 'URL' : sel.sid || 'session');
  }

  function showFooter(url, sel) {
    setText(srcLbl, url ? url : sel.sid ? 'session: ' + sel.sid : '');
    tsLbl.textContent = 'updated ' + new Date().toLocaleTimeString();
  }

  // Draws a view (source.js): its groups, each an answer `d` with the rows of
  // its slots (`rows`, from slotRows) and its heading `name` when it has
  // one; a router's models that are not loaded (`others`); the footer's
  // address. One source is a single group drawn straight into the card, and
  // when its answer has no slots the page shows why; a router's groups are
  // framed, each with its own message, and the models not loaded follow.
  function draw(view, sel) {
    var lone = view.framed ? null : view.groups[0];
    if (lone && lone.d && lone.d.sleeping) {
      showSleeping(view, sel);
      return;
    }
    if (lone ? !hasSlots(lone.d) : view.groups.length + view.others.length === 0) {
      showError(lone && lone.d ? lone.d.error : undefined);
      return;
    }
    if (cardMode !== 'one') resetCard('one');
    var now = Date.now();
    var count = 0;
    var drawn = 0;
    var stale = false;
    var braxel = false;
    var items = [];
    view.groups.forEach(function (g, i) {
      var parts = g.name ? [{ key: 'head:' + g.name, make: modelRow.bind(null, g.name, '') }] : [];
      if (hasSlots(g.d)) {
        drawn++;
        count += g.d.slots.length;
        stale = stale || isStale(g.d, now);
        braxel = braxel || !!g.d.braxel;
        parts = parts.concat(slotItems(g.rows, null));
      } else {
        parts.push(messageItem(g.d ? g.d.error : undefined));
      }
      if (!view.framed) {
        items = items.concat(parts);
        return;
      }
      items.push({
        key: 'group:' + i + ':' + g.name,
        make: node.bind(null, 'div', 'sl-group'),
        update: function (e) {
          place(e, parts);
        }
      });
    });
    view.others.forEach(function (m) {
      var state = stateText(m.status);
      items.push({
        key: 'other:' + m.id + ':' + state,
        make: function () {
          var group = node('div', 'sl-group');
          group.appendChild(modelRow(m.id, state));
          return group;
        }
      });
    });
    if (view.note) {
      items.push({ key: 'note:' + view.note, make: node.bind(null, 'div', 'sl-msg sl-note', view.note) });
    }
    place(card, items);
    var failed = drawn === 0 && view.groups.length > 0;
    setClass(dot, failed ? 'dot err' : stale ? 'dot stale' : 'dot live');
    card.classList.toggle('stale', stale);
    setText(
      title,
      'Slots (' + count + ')' + (stale ? ' \u00b7 stale' : '') +
        (view.queue > 0 ? ' \u00b7 queue ' + view.queue : '')
    );
    setShown(braxelBadge, braxel);
    showBadge(sel);
    showFooter(view.footer, sel);
  }
