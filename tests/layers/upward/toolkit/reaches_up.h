#pragma once

// A toolkit file that reaches into the main window: the layering check must refuse it.
#include "mainwindow/main_form.h"
