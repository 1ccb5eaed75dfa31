// The reference web app's page side of the desktop shell's protocols.
// Every page of the dashboard loads this file; it finds what to fill by id.
(() => {
  'use strict';

  const ipc = window.__QV_DESKTOP_IPC;
  const documentId = window.__QV_DESKTOP_DOCUMENT_ID;
  // The shell's own menu items, and the items of a menu a page built itself.
  const MENU_EVENTS = [
    'menu://settings',
    'menu://help',
    'menu://open-in-browser',
    'menu://new-tab',
    'menu://close-tab',
    'shellkit://menu-event',
  ];

  const $ = (id) => document.getElementById(id);
  const show = (value) => (value === undefined ? 'undefined' : JSON.stringify(value));

  // The dashboard's router: /dashboard/websites/<slug>/inbox shows that website's inbox.
  const inbox = location.pathname.match(/^\/dashboard\/websites\/([A-Za-z0-9_-]+)\/inbox\/?$/);
  if (inbox && $('title')) {
    document.body.dataset.slug = inbox[1];
    $('title').textContent = `Inbox of ${inbox[1]}`;
    document.title = `Inbox (reference app)`;
  }

  // One record to the reference server, for scripts and tests that follow the pages.
  const report = (kind, data) => {
    const body = JSON.stringify({ kind, href: location.href, documentId: documentId ?? null, data: data ?? null });
    fetch('/__log', { method: 'POST', body, keepalive: true }).catch(() => {});
  };

  // The tray icon: an envelope with the unread count, drawn on a canvas and
  // handed to the shell as PNG bytes; its menu opens the inbox or mutes the
  // count. Clicks on the icon and its items come back as events.
  const tray = { rid: null, image: null, menu: null, heard: [], muted: false };
  const trayPicture = async (unread) => {
    const canvas = document.createElement('canvas');
    canvas.width = canvas.height = 32;
    const g = canvas.getContext('2d');
    g.fillStyle = '#2f6fdb';
    g.fillRect(2, 6, 28, 20);
    g.strokeStyle = '#ffffff';
    g.lineWidth = 2;
    g.beginPath();
    g.moveTo(3, 7);
    g.lineTo(16, 18);
    g.lineTo(29, 7);
    g.stroke();
    if (unread > 0) {
      g.fillStyle = '#d92b2b';
      g.beginPath();
      g.arc(24, 9, 8, 0, 2 * Math.PI);
      g.fill();
      g.fillStyle = '#ffffff';
      g.font = 'bold 11px sans-serif';
      g.textAlign = 'center';
      g.textBaseline = 'middle';
      g.fillText(unread > 99 ? '99' : String(unread), 24, 9.5);
    }
    const blob = await new Promise((resolve) => canvas.toBlob(resolve, 'image/png'));
    return Array.from(new Uint8Array(await blob.arrayBuffer()));
  };
  const trayText = (unread) => (unread === 1 ? '1 unread message' : `${unread} unread messages`);
  const trayShow = async (unread) => {
    const status = $('tray-status');
    if (!unread) {
      if (tray.rid !== null) {
        await ipc.invoke('tray.remove_by_id', { id: 'reference-inbox' });
        for (const rid of [tray.image, tray.menu]) {
          await ipc.invoke('resources.close', { rid }).catch(() => {});
        }
        Object.assign(tray, { rid: null, image: null, menu: null });
      }
      if (status) status.textContent = 'off';
      return null;
    }
    const previous = tray.image;
    tray.image = await ipc.invoke('image.from_bytes', { bytes: await trayPicture(unread) });
    if (tray.rid === null) {
      tray.menu ??= await ipc.invoke('menu.new', {
        items: [
          { id: 'tray-open-inbox', text: 'Open the inbox' },
          { kind: 'check', id: 'tray-mute', text: 'Mute', checked: tray.muted },
          { kind: 'separator' },
          { kind: 'submenu', text: 'More', items: [{ id: 'tray-about', text: 'About the reference app' }] },
        ],
      });
      tray.rid = await ipc.invoke('tray.new', {
        id: 'reference-inbox', icon: tray.image, menu: tray.menu, title: 'Kestrune reference',
        tooltip: trayText(unread), showMenuOnLeftClick: false,
      });
    } else {
      await ipc.invoke('tray.set_icon', { rid: tray.rid, icon: tray.image });
      await ipc.invoke('tray.set_tooltip', { rid: tray.rid, tooltip: trayText(unread) });
    }
    if (previous !== null && previous !== tray.image) {
      await ipc.invoke('resources.close', { rid: previous }).catch(() => {});
    }
    if (status) status.textContent = trayText(unread);
    return tray.rid;
  };

  const log = (listId, text) => {
    const list = $(listId);
    if (!list) {
      return;
    }
    const item = document.createElement('li');
    item.textContent = `${new Date().toLocaleTimeString()}  ${text}`;
    list.prepend(item);
  };

  const setReadiness = (text) => {
    const field = $('readiness');
    if (field) {
      field.textContent = text;
    }
  };

  // --- globals the shell defines in every document ---
  const fillGlobals = () => {
    const table = $('globals');
    if (!table) {
      return;
    }
    const rows = [
      ['__QV_DESKTOP_NOTIFICATION_BRIDGE', window.__QV_DESKTOP_NOTIFICATION_BRIDGE],
      ['__QV_DESKTOP_URL', window.__QV_DESKTOP_URL],
      ['__QV_DESKTOP_DOCUMENT_URL', window.__QV_DESKTOP_DOCUMENT_URL],
      ['__QV_DESKTOP_DOCUMENT_ID', window.__QV_DESKTOP_DOCUMENT_ID],
      ['__QV_DESKTOP_IPC', ipc === undefined ? undefined : Object.keys(ipc).join(', ')],
      ['navigator.userAgent', navigator.userAgent],
    ];
    for (const [name, value] of rows) {
      const row = table.insertRow();
      row.insertCell().textContent = name;
      row.insertCell().textContent = show(value);
    }
  };

  // --- readiness handshake, on every load ---
  // Probe every 500 ms until the shell asks for this document; answer with
  // the generation it names; done when the shell acknowledges. The shell
  // answers a probe only once it has seen the load finish, so the first
  // probe goes in the task after the load event. The bridge keeps a page's
  // messages in order and a handler hears events from the moment listen is
  // called, so neither registration is waited for: by the time the probe
  // arrives both are in place, and the handshake costs the probe's and the
  // ready message's round trips alone.
  const startReadiness = () => {
    if (ipc === undefined) {
      setReadiness('not in the desktop shell');
      return;
    }
    let acknowledged = false;
    let failed = false;
    let probing = null;
    let fallback = null;
    const probe = () => ipc.emit('desktop-app-ready-probe', { href: location.href, documentId }).catch(() => {});
    const startProbing = () => {
      if (probing === null && !acknowledged && !failed) {
        probe();
        probing = setInterval(probe, 500);
      }
    };
    const stopProbing = () => {
      clearInterval(probing);
      probing = null;
    };
    const fail = (error) => {
      failed = true;
      stopProbing();
      clearTimeout(fallback);
      setReadiness(`failed: ${show(error)}`);
    };
    ipc
      .listen('desktop-app-ready-request', ({ payload }) => {
        if (acknowledged || payload === null || typeof payload !== 'object' || payload.documentId !== documentId) {
          return;
        }
        stopProbing();
        setReadiness(`asked (generation ${payload.generation})`);
        ipc.emit('desktop-app-ready', { href: location.href, documentId, generation: payload.generation }).catch(() => {});
        // Should the answer get lost, start over.
        clearTimeout(fallback);
        fallback = setTimeout(startProbing, 2000);
      })
      .catch(fail);
    ipc
      .listen('desktop-app-ready-ack', ({ payload }) => {
        if (acknowledged || payload !== documentId) {
          return;
        }
        acknowledged = true;
        stopProbing();
        clearTimeout(fallback);
        setReadiness('ready');
        const query = new URLSearchParams({ documentId, href: location.href });
        fetch(`/__ready?${query}`, { keepalive: true }).catch(() => {});
      })
      .catch(fail);
    setReadiness('probing');
    if (document.readyState === 'complete') {
      setTimeout(startProbing, 0);
    } else {
      window.addEventListener('load', () => setTimeout(startProbing, 0), { once: true });
    }
  };

  // --- menu events sent to this window ---
  const menuEvents = [];
  const listenToMenu = async () => {
    if (ipc === undefined) {
      return;
    }
    for (const name of MENU_EVENTS) {
      await ipc.listen(name, ({ event, payload }) => {
        menuEvents.push(event);
        log('menu-log', `${event} ${show(payload)}`);
        report('menu', { event, payload });
      });
    }
  };

  // The tray icon's clicks and its menu's items (tray.*, above).
  const listenToTray = async () => {
    if (ipc === undefined) {
      return;
    }
    const hear = (kind, payload) => {
      tray.heard.push({ kind, payload });
      log('tray-log', `${kind} ${show(payload)}`);
      report('tray', { kind, payload });
    };
    await ipc.listen('shellkit://tray-event', ({ payload }) => hear('click', payload));
    await ipc.listen('shellkit://menu-event', ({ payload }) => {
      if (!String(payload?.id).startsWith('tray-')) {
        return;
      }
      if (payload.id === 'tray-mute') {
        tray.muted = !tray.muted;
      }
      hear('item', payload);
    });
    const toggle = $('tray-toggle');
    const unread = $('tray-unread');
    if (!toggle || !unread) {
      return;
    }
    const apply = () =>
      trayShow(toggle.checked ? Math.max(1, Number(unread.value) || 0) : 0).catch((error) => {
        toggle.checked = false;
        $('tray-status').textContent = `error: ${show(error)}`;
      });
    toggle.addEventListener('change', apply);
    unread.addEventListener('change', () => toggle.checked && apply());
    $('tray-more').addEventListener('click', () => {
      unread.value = String((Number(unread.value) || 0) + 1);
      if (toggle.checked) {
        apply();
      }
    });
  };

  // --- deep links: varnholt: URLs the desktop opened the app with ---
  // The list that most recently opened the app is read once on load (the
  // first launch's links arrive before any page is there to hear them); later
  // launches send their list to every page as "deep-link://new-url".
  const deepLinks = { current: null, received: [] };
  const showDeepLinks = (source, urls) => {
    for (const url of urls) {
      log('deep-link-log', `${source}: ${url}`);
    }
    report('deep-link', { source, urls });
  };
  const listenToDeepLinks = async () => {
    if (ipc === undefined) {
      return;
    }
    await ipc.listen('deep-link://new-url', ({ payload }) => {
      deepLinks.received.push(payload);
      showDeepLinks('received', payload);
    });
    deepLinks.current = await ipc.invoke('deep_link.get_current', {});
    if (deepLinks.current !== null) {
      showDeepLinks('opened with', deepLinks.current);
    }
  };

  // --- links to this server under other addresses (same port as this page) ---
  const fillLinks = () => {
    for (const [id, host] of [['link-outside-local', '127.0.0.2'], ['link-loopback-address', '127.0.0.1']]) {
      const link = $(id);
      if (link) {
        link.href = `http://${host}:${location.port || 80}/dashboard`;
      }
    }
  };

  // --- site windows: the shell answers every request to every window ---
  const siteWindowAnswers = [];
  const openSiteWindow = (request) => ipc.emit('desktop-open-site-window', request);
  const listenToSiteWindows = async () => {
    if (ipc === undefined) {
      return;
    }
    await ipc.listen('desktop-site-window-opened', ({ payload }) => {
      siteWindowAnswers.push(payload);
      log('site-window-log', `opened: ${show(payload)}`);
      report('site-window-opened', payload);
    });
    const button = $('open-site-window');
    if (button) {
      button.addEventListener('click', () => {
        openSiteWindow({
          requestId: `request-${Date.now()}`,
          url: `${location.origin}/dashboard/websites/reference/inbox`,
          label: 'torn-reference',
          x: null,
          y: null,
        }).catch((error) => log('site-window-log', `failed: ${show(error)}`));
      });
    }
  };

  // --- the shell's commands ---
  let epoch = null;
  const ACCOUNT_KEY = 'kestrune-reference-account';
  const storedAccount = () => {
    try {
      return localStorage.getItem(ACCOUNT_KEY);
    } catch (error) {
      return null;
    }
  };
  let accountId = storedAccount() ?? 'acct-reference';
  const websiteId = 'site-reference';
  const slug = document.body.dataset.slug || 'reference';

  // --- the window's reading state: after every load the page takes a fresh
  // epoch and tells the shell which account it shows (none when signed out),
  // again whenever the account changes. ---
  const reading = { epoch: null, account: null, reported: null };
  const showReading = () => {
    if ($('epoch')) {
      $('epoch').textContent = reading.epoch === null ? 'none' : String(reading.epoch);
    }
    if ($('reported-account')) {
      const outcome = reading.reported === null ? '' : reading.reported.ok ? ' (reported)' : ` (refused: ${reading.reported.error})`;
      $('reported-account').textContent = `${reading.account ?? 'signed out'}${outcome}`;
    }
  };
  const reportAccount = async (account) => {
    reading.account = account;
    try {
      await ipc.invoke('desktop_notification_window_state', {
        accountId: account,
        inboxWebsiteId: document.body.dataset.slug ? websiteId : null,
        epoch: reading.epoch ?? 0,
      });
      reading.reported = { ok: true };
    } catch (error) {
      reading.reported = { ok: false, error: typeof error === 'string' ? error : String(error) };
    }
    showReading();
    report('reading-state', { ...reading });
    return reading.reported;
  };
  const chooseAccount = (account) => {
    try {
      if (account === null) {
        localStorage.removeItem(ACCOUNT_KEY);
      } else {
        localStorage.setItem(ACCOUNT_KEY, account);
      }
    } catch (error) {
      // Storage refused: the choice lasts for this document only.
    }
    if (account !== null) {
      accountId = account;
    }
    return reportAccount(account);
  };
  const startReadingState = async () => {
    if (ipc === undefined) {
      return;
    }
    epoch = await ipc.invoke('desktop_notification_reset', {});
    reading.epoch = epoch;
    await reportAccount(storedAccount());
    const use = $('use-account');
    if (use) {
      use.addEventListener('click', () => {
        const chosen = $('account-choice').value.trim();
        chooseAccount(chosen === '' ? null : chosen);
      });
    }
    const signOut = $('sign-out');
    if (signOut) {
      signOut.addEventListener('click', () => chooseAccount(null));
    }
  };

  // --- notifications: the page asks the shell to show one, under its
  // window's epoch and account; the shell answers "sent", "suppressed",
  // "duplicate" or an error code. A click on it brings this account's window
  // to the destination's inbox. ---
  let freshEvent = 0;
  // destinationEvent: the event the notification leads to (default: the first id).
  const notificationOf = ({ title, body, eventIds, destinationEvent, slug: inboxSlug } = {}) => {
    const ids = eventIds ?? [`event-${Date.now()}-${++freshEvent}`];
    const site = inboxSlug ?? 'reference';
    return {
      title: title ?? 'New message',
      body: body ?? '',
      eventIds: ids,
      epoch: reading.epoch ?? 0,
      id: destinationEvent ?? ids[0],
      accountId: reading.account ?? accountId,
      websiteId,
      websiteSlug: site,
      href: `/dashboard/websites/${site}/inbox`,
    };
  };
  const outcomeOf = (promise) => promise.then((value) => ({ ok: true, value }),
    (error) => ({ ok: false, error: typeof error === 'string' ? error : String(error) }));
  const sendNotification = async (options) => {
    const notification = notificationOf(options);
    const outcome = await outcomeOf(ipc.invoke('desktop_notification_send', { notification }));
    log('notify-log', `${notification.eventIds.join(', ')} → ${outcome.ok ? outcome.value : `error: ${outcome.error}`}`);
    return outcome;
  };
  const readPermission = async (request) => {
    const outcome = await outcomeOf(ipc.invoke('desktop_notification_permission', { request }));
    if ($('notify-permission-status')) {
      $('notify-permission-status').textContent = outcome.ok ? outcome.value : `error: ${outcome.error}`;
    }
    return outcome;
  };
  const setUpNotifications = () => {
    const send = $('notify-send');
    if (!send || ipc === undefined) {
      return;
    }
    send.addEventListener('click', () => {
      const ids = $('notify-event-ids').value.split(',').map((id) => id.trim()).filter((id) => id !== '');
      sendNotification({
        title: $('notify-title').value,
        body: $('notify-body').value,
        eventIds: ids.length === 0 ? undefined : ids,
        destinationEvent: $('notify-id').value.trim() || undefined,
        slug: $('notify-slug').value.trim() || undefined,
      });
    });
    $('notify-permission').addEventListener('click', () => readPermission(true));
  };
  // Calls started by the tests that are answered later: "started-call" records.
  let startedCalls = 0;

  const sampleArgs = {
    desktop_notification_permission: () => ({ request: false }),
    desktop_notification_reset: () => ({}),
    desktop_notification_window_state: () => ({
      accountId,
      inboxWebsiteId: document.body.dataset.slug ? websiteId : null,
      epoch: epoch ?? 0,
    }),
    desktop_notification_send: () => {
      const id = `event-${Date.now()}`;
      return {
        notification: {
          title: 'New message',
          body: 'Someone wrote to the reference website.',
          eventIds: [id],
          epoch: epoch ?? 0,
          id,
          accountId,
          websiteId,
          websiteSlug: slug,
          href: `/dashboard/websites/${slug}/inbox`,
        },
      };
    },
    desktop_update_check: () => ({}),
    desktop_update_install: () => ({}),
  };

  const buildCommands = () => {
    const container = $('commands');
    if (!container) {
      return;
    }
    for (const [name, makeArgs] of Object.entries(sampleArgs)) {
      const row = document.createElement('div');
      row.className = 'command';
      const button = document.createElement('button');
      button.textContent = name;
      button.id = `run-${name}`;
      const args = document.createElement('textarea');
      args.id = `args-${name}`;
      args.rows = 2;
      args.value = JSON.stringify(makeArgs());
      const output = document.createElement('output');
      output.id = `out-${name}`;
      button.addEventListener('click', async () => {
        if (ipc === undefined) {
          output.textContent = 'not in the desktop shell';
          return;
        }
        let parsed;
        try {
          parsed = JSON.parse(args.value);
        } catch (error) {
          output.textContent = `arguments are not JSON: ${error}`;
          return;
        }
        output.textContent = '…';
        try {
          const value = await ipc.invoke(name, parsed);
          output.textContent = `ok: ${show(value)}`;
          output.className = 'ok';
          report('command', { name, ok: true, value });
          if (name === 'desktop_notification_reset' && typeof value === 'number') {
            epoch = value;
            for (const other of ['desktop_notification_window_state', 'desktop_notification_send']) {
              $(`args-${other}`).value = JSON.stringify(sampleArgs[other]());
            }
          }
        } catch (error) {
          output.textContent = `error: ${show(error)}`;
          output.className = 'error';
          report('command', { name, ok: false, error });
        }
      });
      row.append(button, args, output);
      container.append(row);
    }
  };

  // --- updates: the page asks, the shell checks, installs and restarts ---
  // An install that works never answers: the application restarts into the
  // new version and this page loads again.
  const updates = { check: null, install: null };
  const describeStatus = (status) => {
    if (!status.supported) {
      return `updates are not available for this installation (running ${status.currentVersion})`;
    }
    if (status.checkFailed) {
      return `the check failed (running ${status.currentVersion})`;
    }
    if (status.availableVersion !== null) {
      return `version ${status.availableVersion} is available (running ${status.currentVersion})`;
    }
    return `up to date (running ${status.currentVersion})`;
  };
  const setUpUpdates = () => {
    const output = $('update-status');
    const checkButton = $('update-check');
    const installButton = $('update-install');
    if (!output || !checkButton || !installButton) {
      return;
    }
    const show = (text, className) => {
      output.textContent = text;
      output.className = className;
    };
    checkButton.addEventListener('click', async () => {
      if (ipc === undefined) {
        show('not in the desktop shell', 'error');
        return;
      }
      show('checking…', '');
      try {
        updates.check = await ipc.invoke('desktop_update_check', {});
        show(describeStatus(updates.check), updates.check.checkFailed ? 'error' : 'ok');
        report('update-check', updates.check);
      } catch (error) {
        updates.check = { error };
        show(`the check was refused: ${error}`, 'error');
      }
    });
    installButton.addEventListener('click', async () => {
      if (ipc === undefined) {
        show('not in the desktop shell', 'error');
        return;
      }
      show('installing… the app restarts when it is done', '');
      try {
        await ipc.invoke('desktop_update_install', {});
      } catch (error) {
        updates.install = error;
        show(`the install failed: ${error}`, 'error');
        report('update-install', { error });
      }
    });
  };

  // --- browser sign-in through the shell's loopback listener ---
  // The page asks the shell for a listener, sends the desktop's browser to the
  // provider with the listener's port, the state and the challenge, and
  // exchanges the code that comes back with the verifier that only it holds.
  // Every window hears the shell's answers; each page acts only on its own.
  const signIn = { status: 'signed out', account: null, requestId: null, pending: null, reported: null };
  const setSignIn = (status) => {
    signIn.status = status;
    log('sign-in-log', status);
    report('sign-in', { status, account: signIn.account });
  };
  const startSignIn = async () => {
    signIn.requestId = `sign-in-${documentId}-${Date.now()}`;
    signIn.pending = null;
    setSignIn('starting');
    await ipc.emit('desktop-auth-start', { requestId: signIn.requestId });
    return signIn.requestId;
  };
  const listenToSignIn = async () => {
    if (ipc === undefined) {
      return;
    }
    await ipc.listen('desktop-auth-started', ({ payload }) => {
      if (payload === null || typeof payload !== 'object' || payload.requestId !== signIn.requestId) {
        return;
      }
      if (payload.error !== undefined) {
        setSignIn(`failed: ${payload.error}`);
        return;
      }
      signIn.pending = { state: payload.state, verifier: payload.verifier };
      const query = new URLSearchParams({ port: String(payload.port), state: payload.state, challenge: payload.challenge });
      setSignIn('waiting for the browser');
      ipc.invoke('opener.open_url', { url: `${location.origin}/provider/authorize?${query}` })
        .catch((error) => setSignIn(`failed: the browser could not be opened: ${show(error)}`));
    });
    await ipc.listen('desktop-auth-code', async ({ payload }) => {
      const pending = signIn.pending;
      if (pending === null || payload === null || typeof payload !== 'object' || payload.state !== pending.state) {
        return;
      }
      signIn.pending = null;
      setSignIn('exchanging the code');
      try {
        const response = await fetch('/provider/token', {
          method: 'POST',
          headers: { 'Content-Type': 'application/json' },
          body: JSON.stringify({ code: payload.code, verifier: pending.verifier }),
        });
        const answer = await response.json();
        if (!response.ok || answer.account === undefined) {
          setSignIn(`failed: ${show(answer.error ?? response.status)}`);
          return;
        }
        signIn.account = answer.account;
        accountId = answer.account.id;
        if ($('account')) {
          $('account').textContent = `${answer.account.name} (${answer.account.id})`;
        }
        setSignIn('signed in');
        // Tell the shell which account this window shows, now and after every load.
        signIn.reported = await chooseAccount(accountId);
        report('account-reported', signIn.reported);
      } catch (error) {
        setSignIn(`failed: ${show(String(error))}`);
      }
    });
    const button = $('sign-in');
    if (button) {
      button.addEventListener('click', () => startSignIn().catch((error) => setSignIn(`failed: ${show(error)}`)));
    }
  };

  // --- the cross-origin frame's findings (iframe test page) ---
  const listenToFrame = () => {
    const frame = $('foreign-frame');
    if (!frame) {
      return;
    }
    const frameOrigin = `${location.protocol}//${location.hostname}:${Number(location.port || 80) + 1}`;
    // ?drive-by: the frame also tries to download on its own.
    const driveBy = new URLSearchParams(location.search).has('drive-by') ? '&drive-by=1' : '';
    frame.src = `${frameOrigin}/frame?parent=${encodeURIComponent(location.origin)}${driveBy}`;
    window.addEventListener('message', (event) => {
      if (event.origin !== frameOrigin || event.source !== frame.contentWindow) {
        return;
      }
      if (typeof event.data === 'string') {
        // Envelopes the frame forged; the bridge never reads window messages.
        report('iframe-message', event.data);
        return;
      }
      $('frame-report').textContent = JSON.stringify(event.data, null, 2);
      report('iframe-report', event.data);
    });
  };

  // --- files dragged onto the page ---
  // The drop zone takes whatever is dropped on it, as an upload area does;
  // everything else is the shell's drop guard's and the engine's.
  const drops = { zone: [], chosen: [] };
  const namesOf = (files) => Array.from(files ?? [], (file) => file.name);
  const setUpDrops = () => {
    const zone = $('drop-zone');
    if (!zone) {
      return;
    }
    zone.addEventListener('dragover', (event) => event.preventDefault());
    zone.addEventListener('drop', (event) => {
      event.preventDefault();
      const received = { types: Array.from(event.dataTransfer.types), files: namesOf(event.dataTransfer.files) };
      drops.zone.push(received);
      log('drop-log', `the zone took ${show(received)}`);
    });
    $('drop-input').addEventListener('change', (event) => {
      drops.chosen.push(namesOf(event.target.files));
      log('drop-log', `the file field holds ${show(namesOf(event.target.files))}`);
    });
  };

  // --- the camera: the shell asks the user (pages of the app only) ---
  const useCamera = async () => {
    const status = $('camera-status');
    if (status) {
      status.textContent = 'asking';
    }
    let outcome;
    try {
      const stream = await navigator.mediaDevices.getUserMedia({ video: true });
      outcome = { result: 'granted', tracks: stream.getVideoTracks().length };
      stream.getTracks().forEach((track) => track.stop());
    } catch (error) {
      outcome = { result: error && error.name ? error.name : String(error) };
    }
    if (status) {
      status.textContent = outcome.result;
    }
    report('camera', outcome);
    return outcome;
  };
  if ($('camera')) {
    $('camera').addEventListener('click', () => {
      useCamera();
    });
  }

  // --- remote control by the real-engine tests (serve.py --control) ---
  // The page asks the server for the commands addressed to its document and
  // reports each outcome as a "control" record: {id, ok, value | error}.
  const linksClicked = [];
  document.addEventListener('click', (event) => {
    const link = event.target instanceof Element ? event.target.closest('a[id]') : null;
    if (link) {
      linksClicked.push(link.id);
    }
  }, true);
  // How each link click ended, seen after the shell's link script (a
  // document-start script, so its listener runs first): whether it took the
  // click (prevented) and the modifier keys held.
  const linkClicks = [];
  window.addEventListener('click', (event) => {
    const link = event.target instanceof Element ? event.target.closest('a[id]') : null;
    if (link) {
      linkClicks.push({
        id: link.id, prevented: event.defaultPrevented,
        ctrl: event.ctrlKey, shift: event.shiftKey, alt: event.altKey, meta: event.metaKey,
      });
    }
  });
  // Every drag over this document, seen after the shell's drop guard (a
  // document-start script, so its listener on window runs first): the
  // element under the pointer, the drag's types and whether opening what is
  // dropped was prevented. A dragover repeats while the pointer moves; it is
  // kept once for each change.
  const drags = [];
  for (const kind of ['dragover', 'drop']) {
    window.addEventListener(kind, (event) => {
      const record = {
        kind, target: event.target.id || event.target.nodeName,
        types: event.dataTransfer ? Array.from(event.dataTransfer.types) : [], prevented: event.defaultPrevented,
      };
      if (show(drags[drags.length - 1]) !== show(record)) {
        drags.push(record);
      }
    });
  }
  const controlCommands = {
    // Leaves this document for another address, as a script of the page may.
    navigate: ({ url }) => {
      location.href = url;
    },
    back: () => {
      history.back();
    },
    // Leaves for url and keeps making the given page calls while the next
    // document is on its way (the engine holds this document's own network
    // loads back meanwhile, so nothing of it is reported).
    'navigate-calling': ({ url, calls }) => {
      location.href = url;
      const timer = setInterval(() => {
        for (const [name, args] of calls) {
          ipc.invoke(name, args).catch(() => {});
        }
      }, 100);
      setTimeout(() => clearInterval(timer), 20000);
    },
    // Where an element is in the page's viewport, scrolled into view first.
    'element-rect': ({ element }) => {
      $(element).scrollIntoView({ block: 'center' });
      const rect = $(element).getBoundingClientRect();
      return { left: rect.left, top: rect.top, width: rect.width, height: rect.height,
               innerWidth: window.innerWidth, innerHeight: window.innerHeight };
    },
    // Where the foreign frame is, in the page's viewport.
    'frame-rect': () => controlCommands['element-rect']({ element: 'foreign-frame' }),
    // The drags seen on window, what the drop zone took and what the file field was given.
    drops: () => ({ drags, zone: drops.zone, chosen: drops.chosen }),
    // A drag the page makes itself: dragover, then drop, on an element,
    // carrying one file (the "Files" type, which this engine does not
    // report for a drag from the desktop) or only text. Answers the drag's
    // types and whether each event's default was prevented.
    'made-drag': ({ element, file }) => {
      const data = new DataTransfer();
      if (file) {
        data.items.add(new File(['made by the page'], 'made.txt', { type: 'text/plain' }));
      } else {
        data.setData('text/plain', 'a few words');
      }
      const prevented = {};
      for (const kind of ['dragover', 'drop']) {
        const event = new DragEvent(kind, { bubbles: true, cancelable: true, dataTransfer: data });
        $(element).dispatchEvent(event);
        prevented[kind] = event.defaultPrevented;
      }
      return { types: Array.from(data.types), prevented };
    },
    // The tray icon with this unread count (0 removes it); answers its rid or null.
    'tray-show': ({ unread }) => trayShow(unread),
    // What the tray icon heard: clicks and menu items.
    'tray-heard': () => tray.heard,
    // The RGBA pixels of the icon's picture, as the shell decoded them.
    'tray-pixels': async () => (tray.image ? ipc.invoke('image.rgba', { rid: tray.image }) : null),
    'tray-state': () => ({ rid: tray.rid, image: tray.image, menu: tray.menu }),
    // Keeps the page's process busy for that long, after answering: a page stuck in a script.
    spin: ({ seconds }) => {
      setTimeout(() => {
        const end = Date.now() + seconds * 1000;
        while (Date.now() < end) {
          // busy
        }
      }, 0);
      return true;
    },
    // The colour scheme the page is drawn in (the media query), as it changes.
    'color-scheme': () => ({ dark: window.matchMedia('(prefers-color-scheme: dark)').matches }),
    // Every answer of that query since the document started (the page's own head script).
    'color-scheme-answers': () => window.colorSchemeAnswers ?? null,
    // What a test can observe of this document.
    state: () => ({
      documentId,
      href: location.href,
      desktopUrl: window.__QV_DESKTOP_URL,
      documentUrl: window.__QV_DESKTOP_DOCUMENT_URL,
      innerWidth: window.innerWidth,
      visibility: document.visibilityState,
      note: $('note') ? $('note').value : null,
      spelling: $('spelling') ? $('spelling').value : null,
      menuEvents,
      siteWindowAnswers,
      linksClicked,
      linkClicks,
      updates,
      updateStatus: $('update-status') ? $('update-status').textContent : null,
      signIn: { status: signIn.status, account: signIn.account, reported: signIn.reported },
      reading: { ...reading },
      hidden: document.hidden,
      deepLinks,
    }),
    // Signs this page in to an account chosen by id (null: signs out).
    'use-account': ({ account }) => chooseAccount(account ?? null),
    'sign-in': () => startSignIn(),
    // What this page's own world finds of the bridge's native side: the names
    // the shell's isolated world uses, and the engine's message handlers.
    'bridge-reach': () => ({
      sender: typeof window.__shellkitBridgeSend,
      deliver: typeof window.__shellkitBridgeDeliver,
      messageHandlers: typeof (window.webkit && window.webkit.messageHandlers),
    }),
    // Tries to change the shell's read-only flag in each way a script could.
    'overwrite-bridge-flag': () => {
      const name = '__QV_DESKTOP_NOTIFICATION_BRIDGE';
      const attempt = (change) => {
        try {
          change();
          return 'no error';
        } catch (error) {
          return error.name;
        }
      };
      return {
        assignment: attempt(() => {
          window[name] = 2;
        }),
        defineProperty: attempt(() => Object.defineProperty(window, name, { value: 2 })),
        deletion: attempt(() => {
          delete window[name];
        }),
        value: window[name],
      };
    },
    invoke: ({ name, args }) => ipc.invoke(name, args ?? {}),
    // One call with an argument made here, too large for the control
    // channel: args[key] is text repeated, or count copies of number. The
    // outcome as {ok, value | error}; a text value by its length only.
    'invoke-made': async ({ name, args, key, text, repeat, number, count }) => {
      const outcome = await outcomeOf(ipc.invoke(name, {
        ...(args ?? {}),
        [key]: text !== undefined ? text.repeat(repeat) : new Array(count).fill(number),
      }));
      return outcome.ok && typeof outcome.value === 'string' ? { ok: true, length: outcome.value.length } : outcome;
    },
    // A menu of `entries` items (each showing the picture `icon`, if given)
    // installed as the window's menu bar and then closed: the time of each
    // step, as the page sees its answer.
    'menu-at-limit': async ({ entries, icon }) => {
      const items = new Array(entries - 1).fill(null).map((_, i) => ({ text: `item ${i}`, ...(icon ? { icon } : {}) }));
      const rid = await ipc.invoke('menu.new', { items });
      const timed = async (name, args) => {
        const start = performance.now();
        await ipc.invoke(name, args);
        return performance.now() - start;
      };
      return { install: await timed('menu.set_as_window_menu', { rid }), close: await timed('resources.close', { rid }) };
    },
    // A menu of `entries` items installed as the window's menu bar, then
    // `changes` menu.set_text calls on its last item sent at once (each sent
    // before any is answered): how long until all were answered, as the page
    // sees it. The bar stays installed.
    'menu-flood': async ({ entries, changes }) => {
      const items = new Array(entries - 1).fill(null).map((_, i) => ({ text: `item ${i}` }));
      const rid = await ipc.invoke('menu.new', { items });
      await ipc.invoke('menu.set_as_window_menu', { rid });
      const listed = await ipc.invoke('menu.items', { rid });
      const last = listed[listed.length - 1].rid;
      const start = performance.now();
      await Promise.all(Array.from({ length: changes }, (_, i) => ipc.invoke('menu.set_text', { rid: last, text: `text ${i}` })));
      return { answered: performance.now() - start };
    },
    // A picture of width x height from the page's own pixels (all zero),
    // as image.new takes them; its rid.
    'image-made': ({ width, height }) =>
      ipc.invoke('image.new', { width, height, rgba: new Array(width * height * 4).fill(0) }),
    // image.rgba of a picture, by the length of its answer only.
    'image-read': async ({ rid }) => (await ipc.invoke('image.rgba', { rid })).length,
    // Menus that grow out of hand: a submenu of two copies of the one before,
    // `rounds` times (doubling), or of one copy (nesting); the last one the
    // shell took goes into a menu installed as the window's menu bar, which
    // is then closed. The outcome of every call, in order.
    'menu-growth': async ({ rounds, copies }) => {
      const outcomes = [];
      const call = async (name, args) => {
        const outcome = await outcomeOf(ipc.invoke(name, args));
        outcomes.push({ name, ...outcome });
        return outcome;
      };
      let last = (await call('menu.new', { kind: 'submenu', text: 'S', items: [{ text: 'item' }] })).value;
      for (let round = 0; round < rounds; round += 1) {
        const made = await call('menu.new', { kind: 'submenu', text: 'S', items: new Array(copies).fill(last) });
        if (made.ok) {
          last = made.value;
        }
      }
      const top = (await call('menu.new', { items: [last] })).value;
      await call('menu.set_as_window_menu', { rid: top });
      await call('resources.close', { rid: top });
      return outcomes;
    },
    // The same call many times, one after another: what came back, counted.
    'invoke-repeated': async ({ name, args, times }) => {
      const answers = { resolved: [], rejected: {} };
      for (let i = 0; i < times; i += 1) {
        try {
          answers.resolved.push(await ipc.invoke(name, args ?? {}));
        } catch (error) {
          answers.rejected[String(error)] = (answers.rejected[String(error)] ?? 0) + 1;
        }
      }
      return answers;
    },
    // Sends from the notification panel's code; the answer as {ok, value | error}.
    notify: (options) => sendNotification(options),
    permission: ({ request }) => readPermission(request ?? false),
    // Starts a call without waiting for it (this control loop stays free);
    // its answer comes later as a "started-call" record with the returned tag.
    'start-invoke': ({ name, args }) => {
      const tag = ++startedCalls;
      outcomeOf(ipc.invoke(name, args ?? {})).then((outcome) => report('started-call', { tag, ...outcome }));
      return tag;
    },
    'start-notify': (options) => {
      const tag = ++startedCalls;
      sendNotification(options).then((outcome) => report('started-call', { tag, ...outcome }));
      return tag;
      },
    // Puts a link with the download attribute to url in the page (id
    // "scripted-download"), for the user to follow: the shell saves only what
    // a user gesture asked for. The name is the server's.
    'place-download': ({ url }) => {
      $('scripted-download')?.remove();
      const link = document.createElement('a');
      link.id = 'scripted-download';
      link.href = url;
      link.download = '';
      link.textContent = 'Download';
      document.body.append(link);
      return link.id;
    },
    // Asks for the camera; answers at once, the outcome follows as a "camera" record.
    camera: () => {
      useCamera();
      return typeof navigator.mediaDevices?.getUserMedia === 'function' ? 'asked' : 'no mediaDevices';
    },
    'open-site-window': ({ request }) => openSiteWindow(request),
    // What is selected in the page (find in page selects the match it
    // shows): the text, and where it starts in #find-text (-1 elsewhere).
    selection: () => {
      const selection = window.getSelection();
      const paragraph = $('find-text');
      const inParagraph = selection.rangeCount > 0 && paragraph !== null &&
        paragraph.contains(selection.getRangeAt(0).startContainer);
      return { text: selection.toString(), start: inParagraph ? selection.getRangeAt(0).startOffset : -1 };
    },
    // Asks the app's server for url (same origin); the response's status.
    fetch: async ({ url }) => (await fetch(url, { cache: 'no-store' })).status,
    // This origin's local storage: sets key to value when one is given; the value kept.
    storage: ({ key, value }) => {
      if (value !== undefined) {
        localStorage.setItem(key, value);
      }
      return localStorage.getItem(key);
    },
    // Keyboard focus on an element, for a test that then presses keys.
    focus: ({ element }) => {
      const target = $(element);
      if (!target) {
        throw new Error(`no element ${element}`);
      }
      target.focus();
      return document.activeElement === target;
    },
    // Keyboard focus on the first or the last element the Tab key reaches.
    focusEdge: ({ last }) => {
      const reachable = [...document.querySelectorAll('a[href], button, input, select, textarea, [tabindex]')]
        .filter((element) => element.tabIndex >= 0 && !element.disabled && element.getClientRects().length > 0);
      const target = last ? reachable[reachable.length - 1] : reachable[0];
      target.focus();
      return document.activeElement === target;
    },
    // Where the keyboard is in the page: the focused element's id (or tag),
    // null when the page does not have the keyboard.
    focused: () => (document.hasFocus() && document.activeElement && document.activeElement !== document.body
      ? document.activeElement.id || document.activeElement.tagName.toLowerCase() : null),
    // A scripted click on an element: no user gesture.
    click: ({ element }) => {
      const target = $(element);
      if (!target) {
        throw new Error(`no element ${element}`);
      }
      target.click();
      return true;
    },
  };

  const followControl = async () => {
    if (documentId === undefined) {
      return;
    }
    const wait = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
    for (;;) {
      let response;
      try {
        response = await fetch(`/__control?documentId=${encodeURIComponent(documentId)}`, { cache: 'no-store' });
      } catch (error) {
        await wait(1000);
        continue;
      }
      if (response.status === 404) {
        return;  // this server takes no commands
      }
      if (response.status !== 200) {
        continue;
      }
      const command = await response.json();
      const run = controlCommands[command.action];
      try {
        if (run === undefined) {
          throw new Error(`unknown command ${command.action}`);
        }
        report('control', { id: command.id, ok: true, value: (await run(command)) ?? null });
      } catch (error) {
        report('control', { id: command.id, ok: false, error: typeof error === 'string' ? error : String(error) });
      }
    }
  };

  report('loaded');
  fillGlobals();
  fillLinks();
  buildCommands();
  setUpUpdates();
  setUpNotifications();
  listenToFrame();
  setUpDrops();
  // The handshake's listens go out first, ahead of the page's other ones.
  startReadiness();
  listenToMenu().catch((error) => log('menu-log', `listen failed: ${show(error)}`));
  listenToSiteWindows().catch((error) => log('site-window-log', `listen failed: ${show(error)}`));
  listenToTray().catch((error) => log('tray-log', `listen failed: ${show(error)}`));
  listenToDeepLinks().catch((error) => log('deep-link-log', `failed: ${show(error)}`));
  listenToSignIn().catch((error) => log('sign-in-log', `listen failed: ${show(error)}`));
  startReadingState().catch((error) => {
    reading.reported = { ok: false, error: typeof error === 'string' ? error : String(error) };
    showReading();
    report('reading-state', { ...reading });
  });
  // Only once the document has loaded: a request still open at the load
  // would keep the engine from reporting the load finished.
  window.addEventListener('load', () => setTimeout(() => followControl(), 0));
})();
