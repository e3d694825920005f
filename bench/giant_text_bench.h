#pragma once

#include "bench/support.h"

class TForm1;
struct Session;

// The main window with texts no real card holds: notes of millions of lines, a single line,
// a value, a field name and a section name of 100 MB each. See giant_text_bench.cpp.
namespace kelvane::bench {

void RegisterGiantTextBenchmarks(Session& session, TForm1& form);
void PrintGiantTextSummary(const RecordingReporter& reporter);

}  // namespace kelvane::bench
