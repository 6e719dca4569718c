// Builds the demo game's data folder from the sources under demo/:
//   data/*                 text files (UTF-8, any line breaks) packed into data.fpk as Shift-JIS
//                          with CR LF line breaks: id.ddf, the tables, hint.txt, bfx.txt,
//                          logo.conf, specialscene.txt
//   scenario.txt           assembled into data.fpk with the scenario assembler
//   pictures.txt           pictures drawn at build time into the archives it names (and the
//                          cursor normal.cur beside them)
//   sounds.txt             sounds synthesised at build time into the archives it names
//   Tessera.ini            copied beside the archives
#pragma once

#include <string>
#include <vector>

namespace tools {

// Writes every file into `outDir` (created when missing); `written` gets the file names.
// False with `error` set when a source is missing or malformed or a file cannot be written.
bool BuildDemoData(const std::string& sourceDir, const std::string& outDir,
                   std::vector<std::string>& written, std::string& error);

// A text of the demo as the game reads it: Shift-JIS, every line ended by CR LF. False when the
// text holds a character Shift-JIS cannot carry.
bool DemoTextToGame(const std::string& utf8, std::string& out);

}  // namespace tools
