#include "src/lib.h"

int main() { kestrune::run(); }
