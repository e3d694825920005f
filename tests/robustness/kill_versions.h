#pragma once

#include "store/lines.h"

// The two databases the rewriter (database_rewriter.cpp) saves in turn: a small one and a
// large one, so that a kill can land anywhere in a save.
inline constexpr int kKillVersionCount = 2;

Lines KillVersionLines(int version);
