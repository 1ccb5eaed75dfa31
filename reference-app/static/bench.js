// Probes for the whole-program comparison of the shell with a bare WebKitGTK
// window (bench/shell_vs_bare). pages/bench.html is the dashboard with this
// script after app.js, so both programs load the same document. Reports go to
// the reference server's log (POST /__log, kind "bench"):
//
//   {event: "scripts-ran", at}   when DOMContentLoaded fires: the document is
//                                parsed and all its scripts (app.js, this) ran
//   {event: "handshake", loadAt, readyAt}
//                                the load event, and app.js's readiness field
//                                turning "ready" (the shell's acknowledgement
//                                arrived), both performance.now()
//   {event: "round-trips", api, command, warmup, isolated, samplesUs: [...]}
//                                with ?trips=N: N sequential invokes, each
//                                timed with performance.now(), in microseconds
//                                (served cross-origin isolated, as
//                                /dashboard/bench-isolated, the clock has
//                                20 µs steps instead of 1 ms)
//
// The round trips start once the document has loaded and the readiness field
// app.js keeps is settled ("ready" in the shell, "not in the desktop shell"
// elsewhere), so they never overlap the shell's readiness handshake. The page
// API is the shell's __QV_DESKTOP_IPC, or else the baseline's
// __KESTRUNE_BASELINE_IPC (kestrune_baseline --bridge), both invoke(name, args).
(() => {
  'use strict';

  const params = new URLSearchParams(location.search);
  const count = (name, fallback) => {
    const value = Number.parseInt(params.get(name) ?? '', 10);
    return Number.isInteger(value) && value >= 0 ? value : fallback;
  };
  const trips = count('trips', 0);
  const warmup = count('warmup', 0);
  const settleMs = count('settle', 500);
  const command = params.get('command') ?? 'app.version';

  const report = (data) =>
    fetch('/__log', {
      method: 'POST',
      body: JSON.stringify({ kind: 'bench', href: location.href, data }),
    }).catch(() => {});

  document.addEventListener('DOMContentLoaded', () => {
    report({ event: 'scripts-ran', at: performance.now() });
  });

  // The readiness handshake as the page sees it: the load event, and the
  // moment app.js shows it done in its readiness field (which can come
  // first, when the shell answers before the load event).
  const handshake = {};
  const reportHandshake = () => {
    if (handshake.loadAt !== undefined && handshake.readyAt !== undefined) {
      report({ event: 'handshake', ...handshake });
    }
  };
  const readiness = document.getElementById('readiness');
  if (readiness) {
    const done = new MutationObserver(() => {
      if (readiness.textContent === 'ready') {
        done.disconnect();
        handshake.readyAt = performance.now();
        reportHandshake();
      }
    });
    done.observe(readiness, { childList: true, characterData: true, subtree: true });
  }
  window.addEventListener('load', () => {
    handshake.loadAt = performance.now();
    reportHandshake();
  });

  // The soak (bench/soak): ?soak=main in the main window, which opens two
  // windows with ?soak=site once, asks for a notification every second,
  // navigates to itself every 5 s (?step counts the navigations) and every
  // sixth time opens a window with ?soak=transient, which closes itself 2 s
  // after it loaded. Main and site windows call the page API rate times a
  // second (?rate, default 100). Each main page reports its counts when it
  // navigates on.
  const soak = params.get('soak');
  if (soak !== null) {
    // A site window's work (page-API calls only) is also what a bare window
    // with a bridge can do: bench/soak --page site --program bare-bridge.
    const ipc = window.__QV_DESKTOP_IPC ?? (soak === 'site' ? window.__KESTRUNE_BASELINE_IPC : undefined);
    if (ipc === undefined) {
      report({ event: 'soak', role: soak, error: 'no page API in this document' });
      return;
    }
    const step = count('step', 0);
    const rate = count('rate', 100);
    const counts = { calls: 0, callFailures: 0, notifications: {} };
    if (soak !== 'transient' && rate > 0) {
      setInterval(() => {
        ipc.invoke('app.version', {}).then(() => { counts.calls += 1; }, () => { counts.callFailures += 1; });
      }, 1000 / rate);
    }
    const address = (role, extra = '') => `${location.origin}/dashboard/bench?soak=${role}&run=${params.get('run') ?? ''}&rate=${rate}${extra}`;
    const openWindow = (role, label, x) => ipc.emit('desktop-open-site-window', {
      requestId: `${label}-${Date.now()}`, url: address(role), label, x, y: 80,
    }).catch(() => {});
    if (soak === 'transient') {
      window.addEventListener('load', () => setTimeout(() => ipc.invoke('window.close', {}).catch(() => {}), 2000));
      return;
    }
    if (soak === 'site' && params.get('alone') === '1') {
      // The only window of the session (bench/soak --page site): it reports
      // its calls every 10 s, as a main window does when it navigates on.
      setInterval(() => {
        report({ event: 'soak', role: soak, step: 0, ...counts });
        counts.calls = 0;
        counts.callFailures = 0;
      }, 10000);
    }
    if (soak !== 'main') {
      return;
    }
    if (step === 0) {
      ipc.invoke('desktop_notification_permission', { request: true }).catch(() => {});
      openWindow('site', 'torn-soak-site-1', 100);
      openWindow('site', 'torn-soak-site-2', 300);
    } else if (step % 6 === 0) {
      openWindow('transient', `torn-soak-transient-${step}`, 500);
    }
    // The window's reading state, as app.js reports it, under the soak's own
    // account and a fresh epoch (again whenever the shell says it changed).
    let identity = null;
    const establish = () => {
      identity = ipc.invoke('desktop_notification_reset', {}).then(async (epoch) => {
        await ipc.invoke('desktop_notification_window_state', { accountId: 'acct-soak', inboxWebsiteId: null, epoch });
        return epoch;
      });
      identity.catch(() => { identity = null; });
    };
    window.addEventListener('load', () => setTimeout(establish, 300));
    let sent = 0;
    setInterval(async () => {
      if (identity === null) {
        return;
      }
      const epoch = await identity.catch(() => 0);
      sent += 1;
      const id = `soak-${step}-${sent}`;
      const notification = {
        title: 'Soak', body: id, eventIds: [id], epoch, id, accountId: 'acct-soak',
        websiteId: 'site-reference', websiteSlug: 'reference', href: '/dashboard/websites/reference/inbox',
      };
      ipc.invoke('desktop_notification_send', { notification }).then(
        (value) => { counts.notifications[value] = (counts.notifications[value] ?? 0) + 1; },
        (error) => {
          const key = `error: ${error}`;
          counts.notifications[key] = (counts.notifications[key] ?? 0) + 1;
          if (String(error) === 'notification_account') {
            establish();
          }
        });
    }, 1000);
    setTimeout(() => {
      report({ event: 'soak', role: soak, step, ...counts });
      const next = new URL(location.href);
      next.searchParams.set('step', String(step + 1));
      location.assign(next.href);
    }, 5000);
    return;
  }

  if (trips === 0) {
    // A bare window with a bridge (shell_vs_bare's bare-bridge) uses it as the
    // shell's page does at start: a few calls once the document has loaded.
    const baseline = window.__KESTRUNE_BASELINE_IPC;
    if (baseline !== undefined && window.__QV_DESKTOP_IPC === undefined) {
      window.addEventListener('load', async () => {
        for (let i = 0; i < 5; i += 1) {
          await baseline.invoke('app.version', {}).catch(() => {});
        }
      });
    }
    return;
  }

  const roundTrips = async () => {
    const shell = window.__QV_DESKTOP_IPC;
    const ipc = shell ?? window.__KESTRUNE_BASELINE_IPC;
    if (ipc === undefined) {
      report({ event: 'round-trips', error: 'no page API in this document' });
      return;
    }
    const api = shell !== undefined ? '__QV_DESKTOP_IPC' : '__KESTRUNE_BASELINE_IPC';
    try {
      for (let i = 0; i < warmup; i += 1) {
        await ipc.invoke(command, {});
      }
      const samples = new Array(trips);
      for (let i = 0; i < trips; i += 1) {
        const start = performance.now();
        await ipc.invoke(command, {});
        samples[i] = Math.round((performance.now() - start) * 1000);
      }
      const isolated = window.crossOriginIsolated === true;
      report({ event: 'round-trips', api, command, warmup, isolated, samplesUs: samples });
    } catch (error) {
      report({ event: 'round-trips', api, command, error: String(error) });
    }
  };

  // Loaded, and the readiness field no longer moving.
  const settled = () => {
    const field = document.getElementById('readiness');
    const text = field ? field.textContent : '';
    return document.readyState === 'complete' && (text === 'ready' || text === 'not in the desktop shell');
  };
  let started = false;
  const startWhenSettled = () => {
    if (started || !settled()) {
      return;
    }
    started = true;
    observer.disconnect();
    setTimeout(roundTrips, settleMs);
  };
  const observer = new MutationObserver(startWhenSettled);
  window.addEventListener('load', () => {
    const field = document.getElementById('readiness');
    if (field) {
      observer.observe(field, { childList: true, characterData: true, subtree: true });
    }
    startWhenSettled();
  });
})();
