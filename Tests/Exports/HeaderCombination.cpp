// The same header combinations compiled as C++.
#include "HeaderCombination.c"
