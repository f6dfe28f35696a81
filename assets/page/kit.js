  // The drawing kit: the page's own address, elements drawn in place and the
  // charts. Every element is built with createElement and textContent:
  // nothing of an answer is read as markup.

  // The page's own query: the start choice and the host's parameters that
  // travel along on every call and every link.
  var sp = new URLSearchParams(location.search);
  var FORWARDED = ['plugin', 'node', 'pwd'];

  // The page's own parameters of these `names`, then `extra` (those left
  // empty are not written), as a query.
  function pageQuery(names, extra) {
    var q = new URLSearchParams();
    names.forEach(function (name) {
      var v = sp.get(name);
      if (v) q.append(name, v);
    });
    Object.keys(extra).forEach(function (name) {
      var v = extra[name];
      if (v === undefined || v === null || v === '') return;
      // set() keeps the first entry of that name in its place.
      q.set(name, String(v));
    });
    return q.toString();
  }

  // The page with the choice `pick` (its `id` or `url`; none: the overview).
  function pageHref(pick) {
    var text = pageQuery(FORWARDED.concat(['view']), pick);
    return location.pathname + (text ? '?' + text : '');
  }

  function el(id) {
    return document.getElementById(id);
  }

  function node(tag, cls, text) {
    var e = document.createElement(tag);
    if (cls) e.className = cls;
    if (text !== undefined) setText(e, text);
    return e;
  }

  // Drawing in place: a text or a class is written only when it changed
  // (the last text written is kept on the element), so a poll that changes
  // little costs the page little.
  function setText(e, text) {
    if (e._text === text) return;
    // The text node changed in place: no new node for the style to reach.
    var t = e.firstChild;
    if (t && t === e.lastChild && t.nodeType === 3 && text !== '') t.nodeValue = text;
    else e.textContent = text;
    e._text = text;
  }

  function setClass(e, cls) {
    if (e.className !== cls) e.className = cls;
  }

  function setShown(e, on) {
    var display = on ? '' : 'none';
    if (e.style.display !== display) e.style.display = display;
  }

  // Makes the children of `into` the elements of `items` in their order:
  // each item has a `key`, `make()` that builds its element and
  // `update(e)` that brings it up to date. An element drawn before under the
  // same key is kept and updated; the others are built; what is left over
  // is removed. `into` holds nothing else.
  function place(into, items) {
    var before = into._keyed || new Map();
    var now = new Map();
    var at = into.firstChild;
    items.forEach(function (it) {
      var e = before.get(it.key) || it.make();
      if (it.update) it.update(e);
      now.set(it.key, e);
      if (e === at) at = at.nextSibling;
      else into.insertBefore(e, at);
    });
    while (at) {
      var next = at.nextSibling;
      into.removeChild(at);
      at = next;
    }
    into._keyed = now;
  }

  // A chart: a canvas of `size` CSS pixels (width, height), backed at the
  // screen's pixel ratio, its line in the theme's green. A canvas is
  // painted, never laid out, so a poll that moves every chart costs the
  // page no layout.
  var GROUP_CHART = [120, 24];
  var SLOT_CHART = [72, 14];
  var CHART_LINE = 1.5;
  var NO_POINTS_DRAWN = new Float64Array(0);

  function chartNode(cls, size) {
    var c = document.createElement('canvas');
    var ratio = window.devicePixelRatio || 1;
    c.className = cls;
    c.setAttribute('aria-hidden', 'true');
    c.style.width = size[0] + 'px';
    c.style.height = size[1] + 'px';
    c.width = Math.round(size[0] * ratio);
    c.height = Math.round(size[1] * ratio);
    c._ratio = ratio;
    c._points = NO_POINTS_DRAWN;
    return c;
  }

  // A chart moves with time, so it is drawn again whenever it has points.
  // Its points (chartPoints, history.js) are kept for a change of theme.
  function setChart(c, series, now) {
    if (series.length === 0 && c._points.length === 0) return;
    c._points = chartPoints(series, now);
    paintChart(c);
  }

  // The theme's green, read again only when the theme changed.
  var ink = { theme: undefined, colour: '' };

  function paintChart(c) {
    var root = document.documentElement;
    var theme = root.getAttribute('data-theme');
    if (ink.theme !== theme) {
      ink.theme = theme;
      ink.colour = getComputedStyle(root).getPropertyValue('--green').trim();
    }
    var g = c.getContext('2d');
    var pts = c._points;
    g.clearRect(0, 0, c.width, c.height);
    if (pts.length === 0) return;
    // The line keeps inside the canvas: half its width from each edge.
    var line = CHART_LINE * c._ratio;
    var sx = (c.width - line) / CHART_W;
    var sy = (c.height - line) / CHART_H;
    g.lineWidth = line;
    g.lineJoin = 'round';
    g.strokeStyle = ink.colour;
    g.beginPath();
    for (var i = 0; i < pts.length; i += 2) g.lineTo(line / 2 + pts[i] * sx, line / 2 + pts[i + 1] * sy);
    g.stroke();
  }

  // Another theme: every chart again in its green.
  new MutationObserver(function () {
    [].forEach.call(document.querySelectorAll('canvas.chart'), paintChart);
  }).observe(document.documentElement, { attributes: true, attributeFilter: ['data-theme'] });
