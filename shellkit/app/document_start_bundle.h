#pragma once
// The page's document-start scripts as one script: the engine then compiles
// and runs one source per document instead of one per script, in the same
// order. Each part runs in a block of its own, so a part that throws still
// reports its error (to the console and the window's "error" event, as an
// uncaught exception would) and the parts after it still run.
//
// Needs: parts whose top level declares nothing with let, const or class and
// has no "use strict" directive (inside the block those would no longer
// reach the global scope or the whole part); the shell's and the framework's
// scripts keep to that by wrapping their work in a function. The parts are
// compiled together: one with a syntax error keeps them all from running,
// so only the program's own, compiled-in scripts belong in a bundle.

#include <span>
#include <string>

namespace shellkit {

std::string document_start_bundle(std::span<const std::string> parts);

}  // namespace shellkit
