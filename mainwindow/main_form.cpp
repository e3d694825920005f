#include "mainwindow/main_form.h"
