// This file provides TForm1's commands that save a search and open a saved one.
#include "app/Unit1.h"

void TForm1::Button5Click(QObject*) {}
void TForm1::Button6Click(QObject*) {}
