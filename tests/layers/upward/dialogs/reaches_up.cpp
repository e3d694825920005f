// A dialog that reaches into the main window: the layering check must refuse it.
#include "mainwindow/save_questions.h"
