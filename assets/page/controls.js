  // The controls: the session selector, the address input, Refresh, the
  // theme button and the overview's headings; then the start: the sessions
  // once, a first poll, and a poll every POLL_MS while the page is visible.
  // This piece closes the function that holds the page script.

  var sessSel = el('sessSel');
  var urlIn = el('urlIn');

  function loadSessions() {
    return fetch(apiUrl({ action: 'sessions' }))
      .then(function (r) {
        return r.json();
      })
      .then(function (d) {
        var list = d && Array.isArray(d.sessions) ? d.sessions : [];
        var servers = d && Array.isArray(d.servers) ? d.servers.filter(validServer) : [];
        if (servers.length > 0) allowOverview();
        setOverview(list, servers);
        // The options are built apart first, so a fault half-way leaves the
        // selector as it was.
        var opts = [];
        if (choice.overviewAble) {
          var all = new Option('Overview', '');
          all.dataset.all = '1';
          opts.push(all);
        } else if (list.length === 0) {
          opts.push(new Option('No sessions', ''));
        } else {
          opts.push(new Option('Select session\u2026', ''));
        }
        list.forEach(function (s) {
          var o = new Option(s.name + (s.has_slots ? ' (slots)' : ''), s.name);
          if (choice.sid && choice.sid === s.name) o.selected = true;
          opts.push(o);
        });
        sessSel.textContent = '';
        opts.concat(serverOptions(servers)).forEach(function (o) {
          sessSel.appendChild(o);
        });
        if (d && d.addresses === 'configured') fixAddresses();
        // With nothing chosen and no overview: the first session with slot
        // data, or else the first.
        var pick = list.filter(function (s) {
          return s.has_slots;
        })[0];
        if (chooseAtStart(list.length > 0 ? (pick || list[0]).name : null)) {
          sessSel.value = choice.sid;
        }
      })
      .catch(function () {});
  }

  function validServer(s) {
    return !!s && typeof s.name === 'string' && typeof s.url === 'string';
  }

  // The servers the host configured, after the sessions: an option each, by
  // name, whose address is polled like a typed one.
  function serverOptions(list) {
    var opts = [];
    list.forEach(function (s) {
      var o = new Option(s.name + ' (server)', '');
      o.dataset.url = s.url;
      if (choice.url && choice.url === s.url) o.selected = true;
      opts.push(o);
    });
    return opts;
  }

  function pickServer(o) {
    o.selected = true;
    choose(o.dataset.url, '');
    urlIn.value = choice.url;
  }

  // With the overview, a choice is a place in the browser's history: a
  // heading or the selector goes there, and Back returns.
  function go(href) {
    history.pushState(null, '', href);
    applyLocation();
  }

  function applyLocation() {
    var q = new URLSearchParams(location.search);
    choose(q.get('url') || '', q.get('id') || '');
    urlIn.value = choice.overview ? (overview.typed ? overview.typed.s.url : '') : choice.url;
    [].forEach.call(sessSel.options, function (o) {
      o.selected = choice.overview
        ? !!o.dataset.all
        : choice.url
          ? o.dataset.url === choice.url
          : !!choice.sid && !o.dataset.url && o.value === choice.sid;
    });
    // Back in the overview: every group drawn at once from its last view.
    var drawn = sources().some(function (e) {
      return !!e.view;
    });
    if (choice.overview && drawn) drawOverview([]);
    poll();
  }

  window.addEventListener('popstate', applyLocation);

  // An overview heading's link, followed in the page (a click with a
  // modifier or another button is left to the browser: a new tab, say).
  card.addEventListener('click', function (ev) {
    var link = ev.target.closest('a.ov-name');
    if (!link || ev.button !== 0 || ev.ctrlKey || ev.metaKey || ev.shiftKey || ev.altKey) return;
    ev.preventDefault();
    go(link.getAttribute('href'));
  });

  // The host lets only its configured servers be fetched: no address field,
  // and nothing said about typing one.
  function fixAddresses() {
    urlIn.style.display = 'none';
    el('btnGo').style.display = 'none';
    onlyConfigured();
  }

  function probe() {
    if (choice.overview) typeInOverview(urlIn.value.trim());
    else typeAddress(urlIn.value.trim());
    poll();
  }

  sessSel.addEventListener('change', function () {
    var o = sessSel.options[sessSel.selectedIndex];
    if (choice.overviewAble) {
      var pick = o.dataset.url ? { url: o.dataset.url } : { id: o.value };
      go(pageHref(o.dataset.all ? {} : pick));
      return;
    }
    if (o && o.dataset.url) {
      pickServer(o);
    } else {
      choose('', sessSel.value);
      urlIn.value = '';
    }
    poll();
  });
  el('btnGo').addEventListener('click', probe);
  urlIn.addEventListener('keydown', function (e) {
    if (e.key === 'Enter') probe();
  });
  el('btnRefresh').addEventListener('click', function () {
    poll();
  });
  var themeToggle = el('themeToggle');
  if (themeToggle) {
    themeToggle.addEventListener('click', function () {
      var root = document.documentElement;
      var next = root.getAttribute('data-theme') === 'light' ? 'dark' : 'light';
      root.setAttribute('data-theme', next);
      try {
        localStorage.setItem('bot_theme', next);
      } catch (e) {}
    });
  }
  if (choice.url) urlIn.value = choice.url;
  document.addEventListener('visibilitychange', function () {
    if (document.visibilityState === 'visible') poll();
  });

  function start() {
    poll();
    setInterval(function () {
      if (document.visibilityState === 'visible') poll();
    }, POLL_MS);
  }
  loadSessions().then(start, start);
})();
