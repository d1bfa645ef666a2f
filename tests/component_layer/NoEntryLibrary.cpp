// A shared library that is not a component library: it has none of the four entry points.
extern "C" __attribute__((visibility("default"))) int NotAComponent() { return 42; }
