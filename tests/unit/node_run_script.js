// Runs the script in the file named by the first argument as a page would
// run a document-start script: in a fresh global whose `window` is itself,
// with reportError recording what it is given. Prints a JSON object: the
// global `trace` (an array the script fills) and the messages reported.
'use strict';
const fs = require('fs');
const vm = require('vm');

const reported = [];
const context = vm.createContext({ reportError: (error) => reported.push(String(error && error.message)) });
vm.runInContext('var window = this;', context);
let thrown = null;
try {
  vm.runInContext(fs.readFileSync(process.argv[2], 'utf8'), context);
} catch (error) {
  thrown = String(error && error.message);
}
process.stdout.write(JSON.stringify({ trace: vm.runInContext('window.trace', context) ?? null, reported, thrown }));
