#pragma once

#include <ostream>

#include "store/cards.h"

// Cards as readable text in test failure messages.
void PrintTo(const tzapkart& entry, std::ostream* out);
void PrintTo(const tkart& card, std::ostream* out);
