// The benchmarks' heap counter: every global operator new of the benchmark
// binary and (wrapped at link time) every malloc, calloc and realloc.
#pragma once

long BenchHeapCalls();
