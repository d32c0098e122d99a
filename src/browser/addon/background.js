// Vantor's Firefox add-on: the native host "vantor_firefox_link" relays
// Vantor's proxy state; every request then goes through Vantor's proxy
// (mode 1) or directly (mode 0).  The last state is kept across restarts of
// the add-on and of Firefox, so Firefox follows it before Vantor answers.
"use strict";

const HOST_NAME = "vantor_firefox_link";
const RECONNECT_MS = 10000;

let state = { mode: 0 };

// Only the two described forms are taken; anything else is ignored.
function validState(message) {
  if (!message || typeof message !== "object") return null;
  if (message.mode === 0) return { mode: 0 };
  if (message.mode !== 1 || typeof message.host !== "string" || !Number.isInteger(message.port)) return null;
  if (!/^(\d{1,3})\.(\d{1,3})\.(\d{1,3})\.(\d{1,3})$/.test(message.host)) return null;
  if (message.host.split(".").some((part) => Number(part) > 255)) return null;
  if (message.port < 1 || message.port > 65535) return null;
  return { mode: 1, host: message.host, port: message.port };
}

browser.proxy.onRequest.addListener(
  () => (state.mode === 1 ? { type: "http", host: state.host, port: state.port } : { type: "direct" }),
  { urls: ["<all_urls>"] }
);

function connect() {
  const port = browser.runtime.connectNative(HOST_NAME);
  port.onMessage.addListener((message) => {
    const next = validState(message);
    if (!next) return;
    state = next;
    browser.storage.local.set({ state });
  });
  // The host ends with Firefox, or cannot listen (another Firefox has the
  // port): try again later.
  port.onDisconnect.addListener(() => setTimeout(connect, RECONNECT_MS));
}

browser.storage.local.get("state").then((stored) => {
  const kept = validState(stored.state);
  if (kept) state = kept;
  connect();
});
