// Store files that use Qt and the toolkit: the layering check must refuse both.
#include <QString>

#include "toolkit/memo.h"
