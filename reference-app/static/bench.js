// Probes for the whole-program comparison of the shell with a bare WebKitGTK
// window (bench/shell_vs_bare). pages/bench.html is the dashboard with this
// script after app.js, so both programs load the same document. Reports go to
// the reference server's log (POST /__log, kind "bench"):
//
//   {event: "scripts-ran", at}   when DOMContentLoaded fires: the document is
//                                parsed and all its scripts (app.js, this) ran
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

  if (trips === 0) {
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
