// Node's path.posix as the second opinion on the shell's path operations.
// Reads a JSON array of cases from the file named by the first argument and
// prints a JSON array of answers: for each case, the named function applied
// to its arguments.
'use strict';
const fs = require('fs');
const path = require('path').posix;

const cases = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
const answers = cases.map(({op, args}) => {
  switch (op) {
    case 'basename': return args.length > 1 ? path.basename(args[0], args[1]) : path.basename(args[0]);
    case 'dirname': return path.dirname(args[0]);
    case 'extname': return path.extname(args[0]);
    case 'isAbsolute': return path.isAbsolute(args[0]);
    case 'normalize': return path.normalize(args[0]);
    case 'join': return path.join(...args);
    case 'resolve': return path.resolve('/cwd/here', ...args);
    default: throw new Error('unknown operation ' + op);
  }
});
process.stdout.write(JSON.stringify(answers));
