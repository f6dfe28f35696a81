  // The current choice: what the page shows. It starts from the page's own
  // address; the functions here are the only ones that change it, and the
  // rest of the page reads it.

  var choice = {
    // A typed or configured address, or else a session; with neither, the
    // overview when the page can show it (`overview`).
    url: sp.get('url') || '',
    sid: sp.get('id') || '',
    overview: false,
    // The page can show the overview: the host configures servers, or the
    // page's address has view=all.
    overviewAble: sp.get('view') === 'all',
    // The host lets only its configured servers be fetched: no address can
    // be typed.
    configuredOnly: false
  };

  // Chooses the address `url`, or else the session `sid`, or with neither
  // the overview when the page can show it.
  function choose(url, sid) {
    choice.url = url;
    choice.sid = sid;
    choice.overview = choice.overviewAble && !url && !sid;
  }

  // An address typed in the one-source view: the session chosen before
  // stays behind it, and is shown again when the address is emptied.
  function typeAddress(url) {
    choice.url = url;
  }

  // The host configures servers: the page can show the overview.
  function allowOverview() {
    choice.overviewAble = true;
  }

  function onlyConfigured() {
    choice.configuredOnly = true;
  }

  // The choice once the sessions are known: the page's own, or with none
  // the overview when the page can show it, or else `first`, a session
  // (null: none). True when it chose `first`.
  function chooseAtStart(first) {
    var picked = !choice.url && !choice.sid && !choice.overviewAble && first !== null;
    choose(choice.url, picked ? first : choice.sid);
    return picked;
  }
