  // Views (pure, like slot_math.js): what the card and the overview draw of
  // a source, as its state's next step (source.js) gives them.

  var NOTE_MSG =
    'This page keeps the server awake by polling its slots; start it with --metrics ' +
    'to let it sleep while idle.';
  var NETWORK_MSG = 'Network error polling slots';

  // Views, what the card and the overview draw: `groups`, each an answer `d`
  // received at `at` from the source `src`, with a heading `name` or none;
  // `others`, a router's models that are not loaded; `framed` for a router's
  // groups; `footer`, the address that the footer shows; for a watched
  // server `queue` and `note`.
  function sourceView(d, at, src, name) {
    return {
      groups: [{ name: name, d: d, at: at, src: src }],
      others: [],
      framed: false,
      footer: d ? d.url : undefined
    };
  }

  function messageView(err) {
    return sourceView({ error: err }, undefined, '', null);
  }

  function plainView(st, d, at) {
    var src = st.url ? 'url:' + st.url : 'id:' + st.sid;
    return sourceView(d, at, src, addressQuery(st.url).get('model'));
  }

  // A watched server's answer `d`, and what is known beside its slots.
  function watchedView(w, d, at) {
    var view = sourceView(d, at, 'url:' + w.url, addressQuery(w.url).get('model'));
    view.queue = w.queue;
    view.note = w.note ? NOTE_MSG : '';
    return view;
  }

  // A watched server from its props answer `d`: sleeping, or while it is
  // quiet its last slots with the time of this answer.
  function propsView(w, d, at) {
    var shown = { sleeping: true, url: d.url };
    if (w.mode === 'quiet' && w.last) {
      shown = Object.assign({}, w.last, { updated_epoch: d.updated_epoch });
    }
    return watchedView(w, shown, at);
  }
