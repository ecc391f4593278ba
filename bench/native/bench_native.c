// The native function of the library-call benchmark.
double add2(double a, double b) { return a + b; }
