// The help texts of the screens' buttons: the entry "hint.txt" of "data.fpk" (lines KEY=text),
// which the screens parse into their string tables.
#pragma once

#include "engine/CQnString.h"

// With a null buffer: the size of hint.txt. With a buffer: reads at most size bytes of it and
// returns the count read. 0 when the file cannot be opened.
int ReadHintFile(char* buffer, int size);

// The whole text of hint.txt; empty when it cannot be read.
CQnString ReadHintText();
