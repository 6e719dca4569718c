// Path helpers for game paths ('\' separators, Shift-JIS names) and a splitter of text into fields.
// Every output buffer comes with its size; a result that does not fit leaves an empty text
// (a cut path would name another file).
#pragma once

#include <cstddef>
#include <vector>

#include "engine/StringSpan.h"

// folder + "\" + file with exactly one backslash between them; an empty or null folder gives the
// file alone, a null file gives the folder and one backslash. Null out gives null.
char* JoinPath(char* out, size_t outSize, const char* folder, const char* file);
// The extension of the file name, dot included ("" when it has none).
char* GetFileExtension(const char* path, char* out, size_t outSize);
// Creates the folder and its missing parents; true when it exists afterwards.
bool CreateDirectoryRecursive(const char* path);
// The fields of the text between delimiter characters (a trail byte is never a delimiter);
// returns their count, 0 for a null text or list.
int SplitString(const char* text, char delimiter, std::vector<StringSpan>* list);
// One span of the text as a zero-terminated string.
char* CopySpan(char* out, size_t outSize, const char* text, const StringSpan& span);
