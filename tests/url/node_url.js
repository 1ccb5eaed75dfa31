'use strict';
// Reads JSON lines {"input": ..., "base": ... or null} on stdin and writes, for
// each, what Node's WHATWG URL parser makes of it in the web-platform-tests field
// names, or {"failure": true}: the counterpart of tools/url-parse.
const fs = require('fs');

const fields = ['href', 'origin', 'protocol', 'username', 'password', 'host', 'hostname', 'port', 'pathname',
  'search', 'hash'];
const lines = fs.readFileSync(0, 'utf8').split('\n');
const out = [];
for (const line of lines) {
  if (line === '') continue;
  const request = JSON.parse(line);
  let url;
  try {
    url = request.base === null ? new URL(request.input) : new URL(request.input, request.base);
  } catch (e) {
    out.push('{"failure":true}');
    continue;
  }
  const reply = {};
  for (const field of fields) reply[field] = url[field];
  out.push(JSON.stringify(reply));
}
fs.writeFileSync(1, out.join('\n') + (out.length ? '\n' : ''));
