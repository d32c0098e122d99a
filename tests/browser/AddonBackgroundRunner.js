// Runs the add-on's background script under Node.js with a stand-in for
// Firefox's `browser` object.  Arguments: the script, the state kept in the
// add-on's storage (JSON, "null" for none), then native messages (JSON).
// Prints one line per step: what the proxy.onRequest listener answers after
// the script has started, then after each message.
"use strict";
const fs = require("fs");
const vm = require("vm");

const [script, stored, ...messages] = process.argv.slice(2);
let onRequest = null;
let onMessage = null;
const browser = {
  proxy: { onRequest: { addListener: (listener) => (onRequest = listener) } },
  runtime: {
    connectNative: () => ({
      onMessage: { addListener: (listener) => (onMessage = listener) },
      onDisconnect: { addListener: () => {} },
    }),
  },
  storage: { local: { get: async () => ({ state: JSON.parse(stored) }), set: async () => {} } },
};
vm.runInNewContext(fs.readFileSync(script, "utf8"), { browser, setTimeout });

// The stored state is taken once the storage's promise has settled.
setImmediate(() => {
  const request = { url: "http://127.0.0.1/" };
  const answers = [JSON.stringify(onRequest(request))];
  for (const message of messages) {
    onMessage(JSON.parse(message));
    answers.push(JSON.stringify(onRequest(request)));
  }
  process.stdout.write(answers.join("\n") + "\n");
});
