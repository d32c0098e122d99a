// Vantor's Firefox add-on: the native host "vantor_firefox_link" relays
// Vantor's proxy state; every request then goes through Vantor's proxy
// (mode 1: an HTTP, SOCKS4 or SOCKS5 proxy) or directly (mode 0).  The last
// state is kept across restarts of the add-on and of Firefox, so Firefox
// follows it before Vantor answers.
"use strict";

const HOST_NAME = "vantor_firefox_link";
const RECONNECT_MS = 10000;

let state = { mode: 0 };

// What each kind of proxy is to Firefox.  A SOCKS proxy resolves the names
// itself (SOCKS5, and SOCKS4 as SOCKS4a), so that no name is looked up
// outside the proxy; Vantor's check before a switch asks a SOCKS4 proxy for
// a page given by name the same way, so a proxy that passed it can.
const PROXY_INFO = {
  http: { type: "http" },
  socks4: { type: "socks4", proxyDNS: true },
  socks5: { type: "socks", proxyDNS: true },
};

// Only the described forms are taken; anything else is ignored.  A state
// without a kind (from a host or a stored state older than the kinds) is an
// HTTP proxy.
function validState(message) {
  if (!message || typeof message !== "object") return null;
  if (message.mode === 0) return { mode: 0 };
  if (message.mode !== 1 || typeof message.host !== "string" || !Number.isInteger(message.port)) return null;
  if (!/^(\d{1,3})\.(\d{1,3})\.(\d{1,3})\.(\d{1,3})$/.test(message.host)) return null;
  if (message.host.split(".").some((part) => Number(part) > 255)) return null;
  if (message.port < 1 || message.port > 65535) return null;
  const kind = message.kind === undefined ? "http" : message.kind;
  if (!Object.prototype.hasOwnProperty.call(PROXY_INFO, kind)) return null;
  return { mode: 1, host: message.host, port: message.port, kind };
}

browser.proxy.onRequest.addListener(
  () => (state.mode === 1 ? { ...PROXY_INFO[state.kind], host: state.host, port: state.port } : { type: "direct" }),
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
